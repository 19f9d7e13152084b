#include "display/path.h"

#include <array>

namespace vga {

std::string_view path_name(Path path) {
    switch (path) {
    case Path::plain:
        return "plain";
    case Path::portable:
        return "portable";
    case Path::sse2:
        return "sse2";
    case Path::avx2:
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

Path fastest_path() {
#if defined(__x86_64__)
    return has_avx2() ? Path::avx2 : Path::sse2;
#else
    return Path::portable;
#endif
}

std::span<const Path> available_paths() {
#if defined(__x86_64__)
    static constexpr std::array with_avx2{Path::plain, Path::portable, Path::sse2, Path::avx2};
    static constexpr std::array without_avx2{Path::plain, Path::portable, Path::sse2};
    if (has_avx2()) return with_avx2;
    return without_avx2;
#else
    static constexpr std::array paths{Path::plain, Path::portable};
    return paths;
#endif
}

} // namespace vga
