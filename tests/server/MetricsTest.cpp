// GET /metrics: the server's counters in the Prometheus text format, read the way a scraper
// reads them, line by line by the format's rules, and watched as a real match is played.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ServerFixture.h"

namespace servertest {
namespace {

using server::CloseReason;

// The samples of an exposition by series ("name" or "name{labels}"), or the first rule it
// breaks. The rules: "# HELP name text" and "# TYPE name type" once per family, before its
// samples; sample lines "name{label="value",...} value" with the format's names, escapes and
// numbers; a family's samples together; counters named _total and never negative; histogram
// buckets with rising "le" bounds, cumulative counts, a last "+Inf" bucket equal to _count.
struct Exposition {
    // Keyed by the series exactly as its line spells it, braces, label order and escapes included,
    // so a lookup has to write the labels the same way.
    std::map<std::string, double> samples;
    // Empty when the whole text kept the rules. Otherwise it names the first break, and samples
    // holds just what was read before it.
    std::string fault;
};

// Reads the text in a single pass. TYPE lines fill types, and each sample is then traced to its
// family and checked against the declared type and the samples before it. The first broken rule
// ends the parse.
Exposition parse(const std::string& text) {
    static const std::regex help(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .*)");
    static const std::regex type(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped))");
    // Groups: 1 is the name, 2 the labels with their braces, 3 the labels alone, 4 the value. The
    // value is any run without spaces here; whether it is a number is decided further down.
    static const std::regex sample(
        R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{((?:[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\["\\n])*",?)*)\})? ([^ ]+))");
    // The backslash keeps the closing parenthesis and the quote apart, since together they would
    // end the raw string. The regex reads the escaped quote as a plain one.
    static const std::regex leLabel(R"(le="([^"]*)\")");
    Exposition e;
    std::map<std::string, std::string> types;
    std::set<std::string> helped, finished;
    std::string current;  // the family whose samples come now
    // Below every finite bound, so a family's first bucket always counts as rising.
    double lastLe = -INFINITY, lastBucket = 0;
    // Line numbers start at 1; 0 stands for the text as a whole.
    auto fail = [&](int n, const std::string& why) {
        e.fault = "line " + std::to_string(n) + ": " + why;
        return e;
    };
    // Has to be checked up front: getline hands over the last line alike with or without its line
    // feed.
    if (text.empty() || text.back() != '\n') return fail(0, "the text must end with a line feed");
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (std::regex_match(line, m, help)) {
            if (!helped.insert(m[1]).second) return fail(n, "a second HELP for " + m[1].str());
        } else if (std::regex_match(line, m, type)) {
            if (types.count(m[1])) return fail(n, "a second TYPE for " + m[1].str());
            if (finished.count(m[1])) return fail(n, "TYPE after the samples of " + m[1].str());
            types[m[1]] = m[2];
            // The length goes first because size() - 6 is unsigned: for "a" it would wrap around
            // to a huge position and compare would throw.
            if (m[2] == "counter" && m[1].str().size() < 6) return fail(n, "a counter not named _total");
            if (m[2] == "counter" && m[1].str().compare(m[1].str().size() - 6, 6, "_total") != 0)
                return fail(n, "a counter not named _total: " + m[1].str());
        } else if (!line.empty() && line[0] == '#') {
            return fail(n, "a comment that is neither HELP nor TYPE");
        } else if (std::regex_match(line, m, sample)) {
            std::string name = m[1], family = name;
            // A histogram's samples carry a suffix its TYPE line lacks: with h declared a
            // histogram, h_bucket belongs to h. A gauge that merely ends in _count stays its own
            // family. The count() test precedes the [] lookup so that no undeclared name is added
            // to types, which the next check relies on.
            for (const char* suffix : {"_bucket", "_sum", "_count"}) {
                const std::string s = suffix;
                if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0 &&
                    types.count(name.substr(0, name.size() - s.size())) &&
                    types[name.substr(0, name.size() - s.size())] == "histogram")
                    family = name.substr(0, name.size() - s.size());
            }
            if (!types.count(family)) return fail(n, "a sample before its TYPE: " + name);
            // For samples in the order a, b, a: b moves a into finished, and the second a is found
            // there and refused as split.
            if (family != current) {
                if (finished.count(family)) return fail(n, "the samples of " + family + " are split");
                if (!current.empty()) finished.insert(current);
                current = family;
                // Bounds and counts are followed per family, not per label set, so the checks
                // expect one run of buckets in each histogram.
                lastLe = -INFINITY;
                lastBucket = 0;
            }
            const std::string valueText = m[4];
            std::size_t used = 0;
            double value = 0;
            // stod throws on "one" and stops early on "1x". With used at 0, or short of the full
            // length, both fail the comparison below.
            try {
                value = std::stod(valueText, &used);
            } catch (...) {
                used = 0;
            }
            if (valueText == "+Inf") value = INFINITY, used = valueText.size();
            if (used != valueText.size()) return fail(n, "not a number: " + valueText);
            if (types[family] == "counter" && value < 0) return fail(n, "a negative counter");
            if (name == family + "_bucket") {
                std::smatch le;
                const std::string labels = m[3];
                if (!std::regex_search(labels, le, leLabel)) return fail(n, "a bucket without le");
                const double bound = le[1] == "+Inf" ? INFINITY : std::stod(le[1]);
                // An equal bound is refused too, so no bucket can appear twice.
                if (bound <= lastLe) return fail(n, "bucket bounds that do not rise");
                if (value < lastBucket) return fail(n, "bucket counts that are not cumulative");
                lastLe = bound;
                lastBucket = value;
            }
            // Compares with the last bucket read, so _count must come after the buckets. The next
            // check makes sure that this last bucket was the +Inf one: buckets 1 and 2 with a
            // _count of 3 fail here.
            if (name == family + "_count" && value != lastBucket)
                return fail(n, "a _count unlike the +Inf bucket");
            if (name == family + "_count" && lastLe != INFINITY) return fail(n, "no +Inf bucket");
            const std::string series = m[2].matched ? name + m[2].str() : name;
            // emplace leaves an existing entry alone and reports false, which is how a repeated
            // series shows.
            if (!e.samples.emplace(series, value).second) return fail(n, "a second sample of " + series);
        } else {
            // Blank lines end up here as well.
            return fail(n, "not a sample: " + line);
        }
    }
    return e;
}

// A fault fails the test but still returns what was read. Callers then use at(), which throws for
// an absent series instead of passing it off as 0.
Exposition scrape(unsigned short port) {
    const HttpAnswer answer = httpGet(port, "/metrics");
    EXPECT_EQ(answer.status, 200);
    Exposition e = parse(answer.body);
    EXPECT_EQ(e.fault, "") << answer.body;
    return e;
}

// The well-formed text is tried first, so that a parser refusing everything could not pass.
TEST(MetricsFormat, TheParserRefusesWhatBreaksTheFormat) {
    const std::string ok = "# HELP a_total A.\n# TYPE a_total counter\na_total 1\n";
    ASSERT_EQ(parse(ok).fault, "");
    const struct {
        const char* text;
        // A part of the expected message, not all of it.
        const char* fault;
    } broken[] = {
        {"# TYPE a_total counter\na_total 1", "line feed"},
        {"a_total 1\n", "before its TYPE"},
        {"# TYPE a counter\na 1\n", "_total"},
        {"# TYPE a gauge\n# TYPE a gauge\na 1\n", "a second TYPE"},
        {"# TYPE a gauge\na one\n", "not a number"},
        {"# TYPE a gauge\na{x=\"1\" 1\n", "not a sample"},
        {"# TYPE a gauge\na{x=\"1\"} 1\na{x=\"1\"} 2\n", "a second sample"},
        {"# TYPE a gauge\n# TYPE b gauge\na 1\nb 1\na{x=\"2\"} 1\n", "split"},
        {"# TYPE h histogram\nh_bucket{le=\"1\"} 2\nh_bucket{le=\"2\"} 1\nh_bucket{le=\"+Inf\"} 2\nh_count 2\n",
         "cumulative"},
        {"# TYPE h histogram\nh_bucket{le=\"2\"} 1\nh_bucket{le=\"1\"} 1\n", "do not rise"},
        {"# TYPE h histogram\nh_bucket{le=\"1\"} 1\nh_bucket{le=\"+Inf\"} 2\nh_count 3\n", "_count"},
        {"# a remark\n", "neither HELP nor TYPE"},
    };
    for (const auto& b : broken) {
        const std::string fault = parse(b.text).fault;
        // If the parser accepts a broken text its fault is empty, the search finds nothing and the
        // check fails.
        EXPECT_NE(fault.find(b.fault), std::string::npos) << b.text << " gave: " << fault;
    }
}

TEST_F(ServerFixture, MetricsFollowARealMatchAndARefusedMove) {
    server::ServerOptions o = testOptions();
    o.nodeId = "game-\"1\"";  // the quotes as a label escapes them
    startServer(o);
    const Exposition before = scrape(port);
    for (const char* series : {"tessaly_connections", "tessaly_registrations_total", "tessaly_matches_total",
                               "tessaly_messages_relayed_total", "tessaly_moves_refused_total",
                               "tessaly_message_latency_seconds_count",
                               "tessaly_connections_closed_total{reason=\"cheat\"}"}) {
        // A series has to be there at zero before anything has happened. Asserting its presence
        // first tells a missing series from a wrong value and keeps at() from throwing.
        ASSERT_EQ(before.samples.count(series), 1u) << series;
        EXPECT_EQ(before.samples.at(series), 0) << series;
    }
    // In the text itself each quote of the node's name has one backslash before it.
    const std::string info = "tessaly_info{node=\"game-\\\"1\\\"\",mode=\"single\"}";
    EXPECT_EQ(before.samples.count(info), 1u) << info;
    EXPECT_EQ(before.samples.count("tessaly_redis_up"), 0u);  // alone, there is no Redis

    {
        // The block bounds the players' lifetime: both are still connected for the scrape inside
        // it, and gone after it.
        auto [p1, p2] = tossed(3, 3, false);
        playToTheEnd(*p1, *p2, GridSize{3, 3}, 1);
        const Exposition during = scrape(port);
        EXPECT_EQ(during.samples.at("tessaly_connections"), 2);
        EXPECT_EQ(during.samples.at("tessaly_players_registered"), 2);
        EXPECT_EQ(during.samples.at("tessaly_registrations_total"), 2);
        EXPECT_EQ(during.samples.at("tessaly_matches_open"), 1);
        EXPECT_EQ(during.samples.at("tessaly_matches_total"), 1);
        // the toss and the 38 sides of a 3 x 3 board, each timed on its way through
        EXPECT_EQ(during.samples.at("tessaly_messages_relayed_total"), 39);
        EXPECT_EQ(during.samples.at("tessaly_message_latency_seconds_count"), 39);
        EXPECT_EQ(during.samples.at("tessaly_message_latency_seconds_bucket{le=\"+Inf\"}"), 39);
        // The time taken varies from run to run, so only its sign can be checked.
        EXPECT_GT(during.samples.at("tessaly_message_latency_seconds_sum"), 0);
    }
    // The server notices the closed lines in its own time. Waiting for zero connections keeps the
    // first match's closes from racing with the second match's numbers.
    ASSERT_EQ(countOnceItIs(*srv, [](const server::ServerStats& s) { return s.connections; }, std::int64_t{0}), 0);

    // A second match, in which Bob moves out of turn.
    auto [p1, p2] = tossed();
    p2->send(drawn("tlwbob", "tlwalice", 0));
    // Checked before the scrape, so that the refusal is already counted when the page is read.
    ASSERT_EQ(closedFor(*srv, CloseReason::Cheat), 1u);
    const Exposition after = scrape(port);
    EXPECT_EQ(after.samples.at("tessaly_moves_refused_total"), 1);
    EXPECT_EQ(after.samples.at("tessaly_connections_closed_total{reason=\"cheat\"}"), 1);
    // The two players of the first match; Bob's own close is counted under cheat instead.
    EXPECT_EQ(after.samples.at("tessaly_connections_closed_total{reason=\"peer_closed\"}"), 2);
    // Totals run on across matches: two players in each of two matches. The gauge of open matches
    // falls back to 0.
    EXPECT_EQ(after.samples.at("tessaly_registrations_total"), 4);
    EXPECT_EQ(after.samples.at("tessaly_matches_total"), 2);
    EXPECT_EQ(after.samples.at("tessaly_matches_open"), 0);
}

}  // namespace
}  // namespace servertest
