#pragma once

#include <string>
#include <string_view>

namespace kelvra::platform::win {

/// Compiles HLSL source with the system's shader compiler (d3dcompiler_47.dll), as Direct3D 11 must
/// when a shader comes without bytecode; the compiler's complaint, or an empty text when it compiled.
/// Needs no device, so a compiler that rejects a shader is found out before one is made.
std::string hlslCompileError(std::string_view source, const char *entryPoint, const char *target);

} // namespace kelvra::platform::win
