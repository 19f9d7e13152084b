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
    }
    return "";
}

namespace {

#if defined(__x86_64__)
// SSE2 is part of x86-64; AVX2 needs both the processor and the operating system's support,
// which the compiler's check covers.
bool has_avx2() {
    return __builtin_cpu_supports("avx2");
}
#endif

} // namespace

CodePath fastest_code_path() {
#if defined(__x86_64__)
    return has_avx2() ? CodePath::avx2 : CodePath::sse2;
#else
    return CodePath::portable;
#endif
}

std::span<const CodePath> available_code_paths() {
#if defined(__x86_64__)
    static constexpr std::array with_avx2{CodePath::plain, CodePath::portable, CodePath::sse2,
                                          CodePath::avx2};
    static constexpr std::array without_avx2{CodePath::plain, CodePath::portable, CodePath::sse2};
    if (has_avx2()) return with_avx2;
    return without_avx2;
#else
    static constexpr std::array paths{CodePath::plain, CodePath::portable};
    return paths;
#endif
}

} // namespace vga
