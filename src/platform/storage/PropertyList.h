#pragma once
// Reading and writing XML property lists (version 1.0: dict, array, string, integer, real,
// true and false). A missing or malformed file reads as an empty dictionary, never a crash.
#include "platform/storage/BackgroundWriter.h"
#include "platform/storage/PlistValue.h"

#include <string>

namespace platform {

class PropertyList {
public:
    // Parses a property list document; false (and why, in error) when it is not one.
    static bool fromXml(const std::string& xml, PlistValue& out, std::string* error = nullptr);
    static std::string toXml(const PlistValue& root);

    // The file's root value, or an empty dictionary when it is missing or malformed.
    static PlistValue readFile(const std::string& path);
    // Writes atomically now; false when the file could not be written.
    static bool writeToFile(const PlistValue& root, const std::string& path);
    // Writes on the background writer (in issue order); done runs on the game thread.
    static void writeToFileAsync(const PlistValue& root, const std::string& path,
                                 BackgroundWriter::Completion done = {},
                                 BackgroundWriter& writer = BackgroundWriter::shared());
};

} // namespace platform
