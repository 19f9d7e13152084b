#include "display/code_path.h"

#include <array>

namespace vga {

std::string_view code_path_name(CodePath code_path) {
    switch (code_path) {
    case CodePath::plain:
        return "plain";
    case CodePath::portable:
        return "portable";
    case CodePath::sse2:
        return "sse2";
    case CodePath::avx2:
        return "avx2";
    case CodePath::avx512:
        return "avx512";
    }
    return "";
}

namespace {

#if defined(__x86_64__)
// SSE2 is part of x86-64; the wider sets need both the processor and the operating system's
// support (the registers saved on a switch), which the compiler's check covers.
bool processor_has_avx2() {
    return __builtin_cpu_supports("avx2");
}

bool processor_has_avx512() {
    return processor_has_avx2() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
}
#endif

} // namespace

CodePath fastest_code_path() {
#if defined(__x86_64__)
    if (processor_has_avx512()) return CodePath::avx512;
    return processor_has_avx2() ? CodePath::avx2 : CodePath::sse2;
#else
    return CodePath::portable;
#endif
}

std::span<const CodePath> available_code_paths() {
#if defined(__x86_64__)
    static constexpr std::array paths{CodePath::plain, CodePath::portable, CodePath::sse2,
                                      CodePath::avx2, CodePath::avx512};
    // The paths are in order of the instructions they need, each needing those before it.
    if (processor_has_avx512()) return paths;
    if (processor_has_avx2()) return std::span(paths).first(4);
    return std::span(paths).first(3);
#else
    static constexpr std::array paths{CodePath::plain, CodePath::portable};
    return paths;
#endif
}

} // namespace vga
