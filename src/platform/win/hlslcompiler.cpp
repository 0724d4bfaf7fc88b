#include "hlslcompiler.h"

#include "wintext.h"

#include <windows.h>

#include <d3dcompiler.h>

namespace kelvra::platform::win {

std::string hlslCompileError(std::string_view source, const char *entryPoint, const char *target) {
    // Loaded as Qt's Direct3D back end loads it, so that the answer is the one the back end would get.
    HMODULE library = LoadLibraryExW(L"d3dcompiler_47.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        return "d3dcompiler_47.dll could not be loaded: " + systemMessage(GetLastError());
    auto compile = reinterpret_cast<pD3DCompile>(GetProcAddress(library, "D3DCompile"));
    if (!compile)
        return "d3dcompiler_47.dll has no D3DCompile";
    ID3DBlob *bytecode = nullptr;
    ID3DBlob *errors = nullptr;
    const HRESULT result = compile(source.data(), source.size(), nullptr, nullptr, nullptr, entryPoint,
                                   target, 0, 0, &bytecode, &errors);
    std::string complaint;
    if (FAILED(result)) {
        complaint = "HLSL shader compilation failed: " + hexCode(static_cast<unsigned long>(result));
        if (errors)
            complaint.append(" ").append(
                static_cast<const char *>(errors->GetBufferPointer()),
                strnlen(static_cast<const char *>(errors->GetBufferPointer()), errors->GetBufferSize()));
    }
    if (bytecode)
        bytecode->Release();
    if (errors)
        errors->Release();
    // The library stays loaded: Direct3D 11 loads it again right after when the shaders compiled.
    return complaint;
}

} // namespace kelvra::platform::win
