#pragma once
// One value of an XML property list: string, integer, real, boolean, array or dictionary.
// Dictionaries keep their keys in the order they were added (and read), as the file has them.
#include <string>
#include <utility>
#include <vector>

namespace platform {

class PlistValue {
public:
    enum class Type { String, Integer, Real, Boolean, Array, Dict };

    PlistValue() : type(Type::Dict) {}
    PlistValue(const char* s) : type(Type::String), text(s ? s : "") {}
    PlistValue(std::string s) : type(Type::String), text(std::move(s)) {}
    PlistValue(int i) : type(Type::Integer), integer(i) {}
    PlistValue(long long i) : type(Type::Integer), integer(i) {}
    PlistValue(double d) : type(Type::Real), real(d) {}
    PlistValue(bool b) : type(Type::Boolean), boolean(b) {}

    static PlistValue makeDict() { return PlistValue(); }
    static PlistValue makeArray() {
        PlistValue v;
        v.type = Type::Array;
        return v;
    }

    Type getType() const { return type; }
    bool isString() const { return type == Type::String; }
    bool isInteger() const { return type == Type::Integer; }
    bool isBool() const { return type == Type::Boolean; }
    bool isArray() const { return type == Type::Array; }
    bool isDict() const { return type == Type::Dict; }

    // Readers with a fallback for a value of another type; numbers convert between each other.
    std::string asString(const std::string& fallback = {}) const;
    long long asInteger(long long fallback = 0) const;
    int asInt(int fallback = 0) const;
    double asReal(double fallback = 0.0) const;
    bool asBool(bool fallback = false) const;

    // Arrays and dictionaries: number of items (0 for a scalar).
    size_t size() const;
    bool empty() const { return size() == 0; }

    // Arrays.
    void push_back(PlistValue v);
    const std::vector<PlistValue>& items() const { return array; }
    std::vector<PlistValue>& items() { return array; }

    // Dictionaries. find returns null for a missing key or a non-dictionary.
    const PlistValue* find(const std::string& key) const;
    PlistValue* find(const std::string& key);
    // The value under key, added (as an empty dictionary) when missing; turns a non-dictionary
    // into an empty dictionary first.
    PlistValue& operator[](const std::string& key);
    void set(const std::string& key, PlistValue v) { (*this)[key] = std::move(v); }
    bool erase(const std::string& key);
    const std::vector<std::pair<std::string, PlistValue>>& entries() const { return dict; }

    bool operator==(const PlistValue& o) const;
    bool operator!=(const PlistValue& o) const { return !(*this == o); }

private:
    Type type;
    std::string text;
    long long integer = 0;
    double real = 0;
    bool boolean = false;
    std::vector<PlistValue> array;
    std::vector<std::pair<std::string, PlistValue>> dict;
};

} // namespace platform
