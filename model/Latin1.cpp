#include "model/Latin1.h"

namespace q4 {

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::optional<std::string> Utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Only two-byte sequences reach U+00FF: C2 80 .. C3 BF. Anything else is
        // either a character beyond Latin-1 or not UTF-8 at all (C0 and C1 would
        // be overlong forms).
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
        const auto c2 = static_cast<unsigned char>(utf8[i + 1]);
        if ((c2 & 0xC0) != 0x80) return std::nullopt;
        out.push_back(static_cast<char>(((c & 0x1F) << 6) | (c2 & 0x3F)));
        i += 2;
    }
    return out;
}

}  // namespace q4
