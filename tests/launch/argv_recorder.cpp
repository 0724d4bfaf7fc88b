// Stands in for the companion tool on Linux, where the real one (a Windows program) cannot run: writes
// the arguments it was started with, as a JSON array, to "<its own path>.args".
#include <fstream>
#include <nlohmann/json.hpp>

int main(int argc, char *argv[]) {
    nlohmann::json arguments = nlohmann::json::array();
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    std::ofstream(std::string(argv[0]) + ".args") << arguments.dump();
    return 0;
}
