#pragma once
// The player's settings and counters: bool, int, float and string values by key.
//
// Values live in memory and are written to one JSON file by flush(), atomically, so a crash or
// kill at any moment leaves the old or the new file, never a torn one. A file that cannot be
// read is moved aside (kept, not deleted), a warning is printed and the game starts from
// defaults; a folder, pipe or device in its place is left where it is. A number JSON cannot
// hold (infinity, NaN) is dropped with a warning rather than written. Used on the game thread only.
#include <map>
#include <string>
#include <variant>

namespace platform {

class KeyValueStore {
public:
    // The game's shared store, "settings.json" in the data directory, loaded on first use.
    static KeyValueStore& getInstance();

    // A store over the given file; loads it now (missing file: empty store).
    explicit KeyValueStore(std::string path);

    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    float getFloatForKey(const std::string& key, float defaultValue = 0.0f) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = {}) const;

    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setStringForKey(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key) const;
    void deleteValueForKey(const std::string& key);

    // Makes every value set so far durable. On failure the values stay in memory (the next
    // flush tries again), a warning is printed and false is returned.
    bool flush();

    const std::string& getPath() const { return path; }
    // Where an unreadable file was moved at load; empty when the file was fine or missing.
    const std::string& getSetAsidePath() const { return setAsidePath; }

private:
    using Value = std::variant<bool, int, double, std::string>;

    void load();
    void setAside(const std::string& why);

    std::string path;
    std::string setAsidePath;
    std::map<std::string, Value> values;
};

} // namespace platform
