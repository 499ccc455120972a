#include "platform/storage/KeyValueStore.h"

#include "platform/storage/FileSystem.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace platform {

KeyValueStore& KeyValueStore::getInstance() {
    static KeyValueStore store(FileSystem::fullPathForWritable("settings.json"));
    return store;
}

KeyValueStore::KeyValueStore(std::string path_) : path(std::move(path_)) { load(); }

void KeyValueStore::load() {
    std::string text;
    if (path.empty()) {
        std::fprintf(stderr, "tessaly: warning: no data folder; settings will not be kept after this run\n");
        return;
    }
    FileSystem::removeStaleTemporaryFiles(path);
    if (!FileSystem::fileExists(path)) return;
    if (!FileSystem::readFile(path, text)) {
        setAside("it cannot be read");
        return;
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError()) {
        setAside(std::string("it is not valid JSON (") + rapidjson::GetParseError_En(doc.GetParseError()) +
                 " at offset " + std::to_string(doc.GetErrorOffset()) + ")");
        return;
    }
    if (!doc.IsObject()) {
        setAside("it does not hold a table of settings");
        return;
    }
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        const auto& v = it->value;
        if (v.IsBool()) values[key] = v.GetBool();
        else if (v.IsInt()) values[key] = v.GetInt();
        else if (v.IsNumber()) values[key] = v.GetDouble();
        else if (v.IsString()) values[key] = std::string(v.GetString(), v.GetStringLength());
        // Anything else was not written by us: leave it out, its key reads as the default.
    }
}

void KeyValueStore::setAside(const std::string& why) {
    const std::string stem = path + ".unreadable-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string target = stem;
    for (int n = 1; FileSystem::fileExists(target); ++n) target = stem + "-" + std::to_string(n);
    if (std::rename(path.c_str(), target.c_str()) == 0) {
        setAsidePath = target;
        std::fprintf(stderr, "tessaly: warning: settings file %s was ignored because %s; kept as %s, "
                             "starting from defaults\n", path.c_str(), why.c_str(), target.c_str());
    } else {
        std::fprintf(stderr, "tessaly: warning: settings file %s was ignored because %s; starting from "
                             "defaults\n", path.c_str(), why.c_str());
    }
    values.clear();
}

bool KeyValueStore::getBoolForKey(const std::string& key, bool defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (auto b = std::get_if<bool>(&it->second)) return *b;
    return defaultValue;
}

int KeyValueStore::getIntegerForKey(const std::string& key, int defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (auto i = std::get_if<int>(&it->second)) return *i;
    return defaultValue;
}

float KeyValueStore::getFloatForKey(const std::string& key, float defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (auto d = std::get_if<double>(&it->second)) return float(*d);
    if (auto i = std::get_if<int>(&it->second)) return float(*i);
    return defaultValue;
}

std::string KeyValueStore::getStringForKey(const std::string& key, const std::string& defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (auto s = std::get_if<std::string>(&it->second)) return *s;
    return defaultValue;
}

void KeyValueStore::setBoolForKey(const std::string& key, bool value) { values[key] = value; }
void KeyValueStore::setIntegerForKey(const std::string& key, int value) { values[key] = value; }
void KeyValueStore::setFloatForKey(const std::string& key, float value) { values[key] = double(value); }
void KeyValueStore::setStringForKey(const std::string& key, const std::string& value) { values[key] = value; }

bool KeyValueStore::hasKey(const std::string& key) const { return values.count(key) != 0; }
void KeyValueStore::deleteValueForKey(const std::string& key) { values.erase(key); }

bool KeyValueStore::flush() {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] : values) {
        writer.Key(key.c_str(), rapidjson::SizeType(key.size()));
        if (auto b = std::get_if<bool>(&value)) writer.Bool(*b);
        else if (auto i = std::get_if<int>(&value)) writer.Int(*i);
        // A float that happens to be whole is still written with a fraction, so it reads back
        // as a float and not as an int.
        else if (auto d = std::get_if<double>(&value)) writer.Double(*d);
        else if (auto s = std::get_if<std::string>(&value))
            writer.String(s->c_str(), rapidjson::SizeType(s->size()));
    }
    writer.EndObject();
    std::string text(buffer.GetString(), buffer.GetSize());
    text += '\n';

    std::string dir = FileSystem::parentPath(path);
    if (!dir.empty()) FileSystem::makeDirectories(dir);
    std::string error;
    if (!FileSystem::writeFileAtomically(path, text, &error)) {
        std::fprintf(stderr, "tessaly: warning: settings not saved: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace platform
