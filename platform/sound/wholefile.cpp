#include "sound/wholefile.h"

#include <cstdint>
#include <cstring>

namespace sound {
namespace {

constexpr long kHeader = 1084;  // title, 31 sample headers, order list, tag

// Channels of a tag, or 0 for a tag this check does not know.
int channelsOf(const unsigned char* tag) {
    const char* four[] = {"M.K.", "M!K!", "M&K!", "FLT4", "4CHN"};
    for (const char* t : four)
        if (std::memcmp(tag, t, 4) == 0) return 4;
    if (tag[1] == 'C' && tag[2] == 'H' && tag[3] == 'N' && tag[0] >= '1' && tag[0] <= '9') return tag[0] - '0';
    if (tag[2] == 'C' && tag[3] == 'H' && tag[0] >= '1' && tag[0] <= '9' && tag[1] >= '0' && tag[1] <= '9')
        return (tag[0] - '0') * 10 + (tag[1] - '0');
    return 0;
}

}  // namespace

bool moduleFileWhole(const std::string& bytes) {
    if (bytes.size() < std::size_t(kHeader)) return true;
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
    const long size = static_cast<long>(bytes.size());
    const int channels = channelsOf(header + 1080);
    if (channels == 0) return true;

    // ProTracker stores every pattern that any of the 128 order entries names.
    int patterns = 0;
    for (int i = 0; i < 128; ++i) patterns = header[952 + i] + 1 > patterns ? header[952 + i] + 1 : patterns;
    long expected = kHeader + static_cast<long>(patterns) * 64 * channels * 4;
    for (int s = 0; s < 31; ++s) {
        const unsigned char* sample = header + 20 + 30 * s;
        expected += 2L * ((sample[22] << 8) | sample[23]);
    }
    return size >= expected;
}

}  // namespace sound
