// The avatar catalogue and the adjective list from which online names are made.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened gives an empty text, which the parser reports as an error, so the
// callers' HasParseError() check covers missing files too. Parse() copies the strings it needs, so
// the document stays valid after the text is gone.
rapidjson::Document load(const std::string& file) {
    std::ifstream in(std::string(TESSALY_ASSETS_DIR) + "/" + file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    rapidjson::Document doc;
    doc.Parse(s.str().c_str());
    return doc;
}

// Accepts letters only: "Redfox" passes, while "Red fox", "Red-fox" and an empty text do not. The
// cast is needed because isalpha is undefined for negative char values.
bool isWord(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}

TEST(CatalogueFilesTest, AvatarsHaveDistinctPicturesAndCapitalisedNames) {
    const rapidjson::Document avatars = load("levelFiles/avatars.json");
    ASSERT_FALSE(avatars.HasParseError());
    ASSERT_TRUE(avatars.IsArray());
    EXPECT_GE(avatars.Size(), 24u);
    std::set<std::string> icons, names;
    for (const auto& a : avatars.GetArray()) {
        ASSERT_TRUE(a.IsObject());
        // Presence and type are asserted before the value is read, because rapidjson does not
        // allow reading a missing member or a non-string as text.
        ASSERT_TRUE(a.HasMember("icon") && a["icon"].IsString());
        ASSERT_TRUE(a.HasMember("name") && a["name"].IsString());
        const std::string icon = a["icon"].GetString(), name = a["name"].GetString();
        // The length test comes first: for a shorter name size() - 4 would wrap around and compare
        // would throw. It also refuses a bare ".png".
        EXPECT_TRUE(icon.size() > 4 && icon.compare(icon.size() - 4, 4, ".png") == 0) << icon;
        // a generated name is the adjective immediately followed by this name
        EXPECT_TRUE(isWord(name) && std::isupper(static_cast<unsigned char>(name[0]))) << name;
        EXPECT_TRUE(icons.insert(icon).second) << icon << " twice";
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
    }
}

TEST(CatalogueFilesTest, AdjectivesAreDistinctSingleWords) {
    const rapidjson::Document adjectives = load("levelFiles/adjectives.json");
    ASSERT_FALSE(adjectives.HasParseError());
    ASSERT_TRUE(adjectives.IsArray());
    EXPECT_GE(adjectives.Size(), 60u);
    std::set<std::string> seen;
    for (const auto& a : adjectives.GetArray()) {
        ASSERT_TRUE(a.IsString());
        const std::string word = a.GetString();
        EXPECT_TRUE(isWord(word)) << '"' << word << '"';
        EXPECT_LE(word.size(), 9u) << word << " makes names too long for the lobby";
        // insert reports false for a word already present. The comparison is case-sensitive, so
        // "Bold" and "bold" would count as two words.
        EXPECT_TRUE(seen.insert(word).second) << word << " twice";
    }
}

} // namespace
