// The property list: any file reads without harm, and what it reads writes back to a document
// that reads the same and writes identically (no text changes on the way, line breaks included).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "platform/storage/PropertyList.h"

using platform::PlistValue;
using platform::PropertyList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PlistValue value;
    if (!PropertyList::fromXml(text, value)) return 0;
    const std::string written = PropertyList::toXml(value);
    PlistValue back;
    std::string error;
    if (!PropertyList::fromXml(written, back, &error)) {
        std::fprintf(stderr, "written list does not read back: %s\n", error.c_str());
        FUZZ_CHECK(false);
    }
    // Compared as written text, so that a NaN, which equals nothing, still compares.
    FUZZ_CHECK(PropertyList::toXml(back) == written);
    return 0;
}
