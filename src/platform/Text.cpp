#include "marlquist/platform/Text.h"

#include <algorithm>
#include <bit>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace marlquist::platform {

namespace {

unsigned char lowerAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Appends the caseless form of text: ASCII lowered, other valid UTF-8 code points simply case
// folded (one code point for one, so folding never depends on neighbours), and every ill-formed
// sequence copied as the bytes it is.
void appendCaselessKey(std::string_view text, std::string& out) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // ICU indexes with int32_t; a longer text (never a real path or caption) keeps its tail raw.
    const auto length = static_cast<int32_t>(
        std::min<std::size_t>(text.size(), std::numeric_limits<int32_t>::max()));
    int32_t i = 0;
    while (i < length) {
        if (bytes[i] < 0x80) {
            out.push_back(static_cast<char>(lowerAscii(bytes[i])));
            ++i;
            continue;
        }
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out.append(text.data() + start, static_cast<std::size_t>(i - start));
            continue;
        }
        c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        char buffer[U8_MAX_LENGTH];
        int32_t written = 0;
        UBool failed = false;
        U8_APPEND(buffer, written, U8_MAX_LENGTH, c, failed);
        static_cast<void>(failed);  // a folded code point always fits four bytes
        out.append(buffer, static_cast<std::size_t>(written));
    }
    out.append(text.data() + length, text.size() - static_cast<std::size_t>(length));
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

// The length of the identical start of a and b, both at least n long; eight bytes a step where
// the byte order allows it.
std::size_t identicalPrefix(const char* a, const char* b, std::size_t n) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) {
                return i + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
            }
        }
    }
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// "de_DE.UTF-8@euro" -> "de_DE"; the C and POSIX locales -> "" (ICU's root rules).
std::string icuLocaleName(const std::string& posixName) {
    std::string name = posixName.substr(0, posixName.find_first_of(".@"));
    if (name == "C" || name == "POSIX") {
        return {};
    }
    return name;
}

CollatorPtr openWordSortCollator(const std::string& icuName) {
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(icuName.c_str(), &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
        if (U_FAILURE(status)) {
            return nullptr;
        }
    }
    // Punctuation and spaces count only once the letters agree, so "co-op" stays beside "coop";
    // the fourth level then still orders them, keeping the sort deterministic.
    ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
    ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_QUATERNARY, &status);
    ucol_setAttribute(collator.get(), UCOL_CASE_FIRST, UCOL_LOWER_FIRST, &status);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    return collator;
}

// One collator kept open, made again only when the locale changes. Keyed by the name as given,
// so that the check costs no allocation per comparison.
UCollator* wordSortCollator(const char* localeName) {
    static std::string cachedName;
    static CollatorPtr cached;
    static bool opened = false;
    if (!opened || cachedName != localeName) {
        cachedName = localeName;
        cached = openWordSortCollator(icuLocaleName(cachedName));
        opened = true;
    }
    return cached.get();
}

int compareBytes(std::string_view a, std::string_view b) {
    return sign(a.compare(b));
}

}  // namespace

std::string caselessKey(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    appendCaselessKey(text, key);
    return key;
}

int compareCaseless(std::string_view a, std::string_view b) {
    // Paths are mostly ASCII: compare lowered bytes until either side leaves ASCII, then compare
    // the caseless keys of the rests. Both sides stand at a code-point boundary there, and a key
    // is the concatenation of the keys of its pieces, so this equals comparing whole keys.
    const std::size_t common = std::min(a.size(), b.size());
    // Paths share long prefixes. Identical bytes give identical keys, so start after the
    // identical part, backed up to just after an ASCII byte: only there does every decoding of
    // the bytes start a new code point.
    std::size_t i = identicalPrefix(a.data(), b.data(), common);
    while (i > 0 && static_cast<unsigned char>(a[i - 1]) >= 0x80) {
        --i;
    }
    for (; i < common; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 0x80 || cb >= 0x80) {
            break;
        }
        const unsigned char la = lowerAscii(ca);
        const unsigned char lb = lowerAscii(cb);
        if (la != lb) {
            return la < lb ? -1 : 1;
        }
    }
    if (i == common) {
        // Every byte yields at least one key byte, so the longer text has the longer key.
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    return compareBytes(caselessKey(a.substr(i)), caselessKey(b.substr(i)));
}

namespace {

int collate(std::string_view a, std::string_view b, const char* localeName) {
    UCollator* collator = wordSortCollator(localeName);
    if (collator == nullptr || a.size() > std::numeric_limits<int32_t>::max() ||
        b.size() > std::numeric_limits<int32_t>::max()) {
        return compareBytes(a, b);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) {
        return compareBytes(a, b);
    }
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

}  // namespace

int compareWordSort(std::string_view a, std::string_view b, const std::string& localeName) {
    return collate(a, b, localeName.c_str());
}

std::string wordSortKey(std::string_view text) {
    const char* name = std::setlocale(LC_COLLATE, nullptr);
    UCollator* collator = wordSortCollator(name != nullptr ? name : "");
    if (collator == nullptr || text.size() > std::numeric_limits<int32_t>::max() / 2) {
        return std::string(text);
    }
    // Ill-formed UTF-8 becomes U+FFFD, as in the UTF-8 comparison.
    UErrorCode status = U_ZERO_ERROR;
    std::u16string wide(text.size() + 1, u'\0');
    int32_t wideLength = 0;
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::string key(wide.size() * 4 + 16, '\0');
    for (;;) {
        const int32_t needed = ucol_getSortKey(collator, wide.data(), wideLength,
                                               reinterpret_cast<uint8_t*>(key.data()),
                                               static_cast<int32_t>(key.size()));
        if (needed <= static_cast<int32_t>(key.size())) {
            key.resize(needed > 0 ? static_cast<std::size_t>(needed - 1) : 0);  // no final NUL
            return key;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
}

int compareWordSort(std::string_view a, std::string_view b) {
    const char* name = std::setlocale(LC_COLLATE, nullptr);
    return collate(a, b, name != nullptr ? name : "");
}

}  // namespace marlquist::platform
