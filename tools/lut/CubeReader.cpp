/*
 * Parses .cube text line by line and turns it into the engine's 8-bit table. The parser first
 * gathers the keywords and the raw numbers, stopping at the first bad line, then checks the whole
 * and only then resamples. The size must come before the data, because it sets how many entries
 * are accepted. The result is built in a local table, so a failed parse leaves the caller's table
 * as it was.
 */
#include "lut/CubeReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace karvex::tools {

namespace {

constexpr size_t kTokenEchoMax = 32;
// Distance, in grid steps, within which a sample position counts as lying exactly on a grid point.
constexpr double kSnap = 1e-9;
constexpr double kCodeMax = 255.0;

using Rgb = std::array<double, 3>;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The tokens are views into the line, valid only while the parsed text lives. A run of blanks
// gives no empty token.
std::vector<std::string_view> splitTokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
        const size_t start = at;
        while (at < line.size() && !isBlank(line[at])) {
            ++at;
        }
        if (at > start) {
            tokens.push_back(line.substr(start, at - start));
        }
    }
    return tokens;
}

// A token quoted for an error line: printable characters only, and not too long.
std::string echo(std::string_view token) {
    std::string text;
    for (char c : token.substr(0, kTokenEchoMax)) {
        text += (c >= ' ' && c <= '~') ? c : '?';
    }
    if (token.size() > kTokenEchoMax) {
        text += "...";
    }
    return "\"" + text + "\"";
}

// Accepts a token only if all of it is one finite number: "1.5x" fails because parsing stops
// before the end, and "inf" and "nan", which from_chars reads, fail the last test. The leading
// plus is skipped because from_chars does not take one.
bool parseNumber(std::string_view token, double& value) {
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (first != last && *first == '+') {
        ++first;
    }
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last && first != last && std::isfinite(value);
}

class Parser {
public:
    Parser(std::string_view text, LutTable& table, std::string& error)
        : m_text(text), m_table(table), m_error(error) {}

    bool run() {
        size_t at = 0;
        // A UTF-8 byte order mark is tolerated at the start.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") {
            at = 3;
        }
        while (at < m_text.size()) {
            // A last line without a newline ends at the end of the text. A newline at the very end
            // starts no further line, since the position then equals the size.
            size_t end = m_text.find('\n', at);
            if (end == std::string_view::npos) {
                end = m_text.size();
            }
            ++m_lineNumber;
            if (!line(m_text.substr(at, end - at))) {
                return false;
            }
            at = end + 1;
        }
        return finish();
    }

private:
    bool fail(const std::string& message) {
        m_error = "line " + std::to_string(m_lineNumber) + ": " + message;
        return false;
    }

    bool line(std::string_view text) {
        // Files with CRLF line ends leave a carriage return here, which would otherwise stick to
        // the last token.
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        const size_t start = text.find_first_not_of(" \t");
        if (start == std::string_view::npos || text[start] == '#') {
            return true;
        }
        text.remove_prefix(start);
        // When the keyword fills the line the search gives npos, which the minimum turns into the
        // line's length.
        const size_t firstEnd = std::min(text.find_first_of(" \t"), text.size());
        const std::string_view keyword = text.substr(0, firstEnd);
        if (keyword == "TITLE") {
            // The title text may hold '#', so it is not searched for comments.
            return keywordAllowed(keyword);
        }
        const size_t comment = text.find('#');
        if (comment != std::string_view::npos) {
            text = text.substr(0, comment);
        }
        const std::vector<std::string_view> tokens = splitTokens(text);
        // There is at least one token: the text starts with a character that is neither blank nor
        // '#', so cutting the comment cannot empty it.
        const char first = tokens[0][0];
        const bool isKeyword = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
        return isKeyword ? keywordLine(tokens) : dataLine(tokens);
    }

    // The first stored value closes the header, so the size and the domain cannot change once data
    // is being read.
    bool keywordAllowed(std::string_view keyword) {
        if (m_values.size() > 0) {
            return fail("keyword " + echo(keyword) + " after the table data");
        }
        return true;
    }

    // The count leaves out the keyword itself, hence the extra token. Values are stored as they
    // are parsed, so a failure can leave some already written; the run ends there, and they are
    // not used.
    bool numbers(const std::vector<std::string_view>& tokens, size_t count, double* values) {
        if (tokens.size() != count + 1) {
            return fail(echo(tokens[0]) + " needs " + std::to_string(count) + " numbers");
        }
        for (size_t i = 0; i < count; ++i) {
            if (!parseNumber(tokens[i + 1], values[i])) {
                return fail("bad number " + echo(tokens[i + 1]));
            }
        }
        return true;
    }

    bool keywordLine(const std::vector<std::string_view>& tokens) {
        const std::string_view keyword = tokens[0];
        // Tested before the position check, so a 1D table gets this message wherever the keyword
        // stands.
        if (keyword == "LUT_1D_SIZE" || keyword == "LUT_1D_INPUT_RANGE") {
            return fail("1D tables (" + std::string(keyword) + ") are not supported");
        }
        if (!keywordAllowed(keyword)) {
            return false;
        }
        if (keyword == "LUT_3D_SIZE") {
            return sizeLine(tokens);
        }
        if (keyword == "DOMAIN_MIN" || keyword == "DOMAIN_MAX") {
            Rgb& domain = keyword == "DOMAIN_MIN" ? m_domainMin : m_domainMax;
            return once(keyword == "DOMAIN_MIN" ? m_seenDomainMin : m_seenDomainMax, keyword) &&
                   numbers(tokens, 3, domain.data());
        }
        if (keyword == "LUT_3D_INPUT_RANGE") {
            double range[2];
            if (!once(m_seenInputRange, keyword) || !numbers(tokens, 2, range)) {
                return false;
            }
            // One range serves all three channels. A clash with the DOMAIN keywords is left to
            // finish(), since they may come in either order.
            m_domainMin.fill(range[0]);
            m_domainMax.fill(range[1]);
            return true;
        }
        return fail("unknown keyword " + echo(keyword));
    }

    bool once(bool& seen, std::string_view keyword) {
        if (seen) {
            return fail("repeated " + std::string(keyword));
        }
        seen = true;
        return true;
    }

    bool sizeLine(const std::vector<std::string_view>& tokens) {
        if (!once(m_seenSize, tokens[0])) {
            return false;
        }
        if (tokens.size() != 2) {
            return fail("LUT_3D_SIZE needs one whole number");
        }
        int edge = 0;
        const std::string_view token = tokens[1];
        const auto result = std::from_chars(token.data(), token.data() + token.size(), edge);
        // On overflow from_chars leaves the edge at 0. Setting it just past the maximum sends a
        // huge number to the range message below instead of the "whole number" one.
        if (result.ec == std::errc::result_out_of_range) {
            edge = LutTable::skMaxEdge + 1;
        } else if (result.ec != std::errc() || result.ptr != token.data() + token.size()) {
            return fail("LUT_3D_SIZE needs one whole number, not " + echo(token));
        }
        if (edge < LutTable::skMinEdge || edge > LutTable::skMaxEdge) {
            return fail("LUT_3D_SIZE " + echo(token) + " is out of range (" +
                        std::to_string(LutTable::skMinEdge) + " to " +
                        std::to_string(LutTable::skMaxEdge) + ")");
        }
        m_edge = edge;
        m_entries = size_t(edge) * size_t(edge) * size_t(edge);
        return true;
    }

    bool dataLine(const std::vector<std::string_view>& tokens) {
        // The edge stays 0 until a size line has been accepted.
        if (m_edge == 0) {
            return fail("table data before LUT_3D_SIZE");
        }
        if (tokens.size() != 3) {
            return fail("expected three numbers, found " + std::to_string(tokens.size()) +
                        " values");
        }
        // Checked before anything is added, so the values never outgrow the table. With edge 2
        // there are 8 entries and 24 values, and a ninth data line fails.
        if (m_values.size() == 3 * m_entries) {
            return fail("more than the " + std::to_string(m_entries) + " entries of LUT_3D_SIZE " +
                        std::to_string(m_edge));
        }
        // Memory is reserved at the first data line, so a header alone allocates nothing for
        // values. Edge 256 needs 50,331,648 floats.
        if (m_values.empty()) {
            m_values.reserve(3 * m_entries);
        }
        for (const std::string_view token : tokens) {
            double value = 0.0;
            if (!parseNumber(token, value)) {
                return fail("bad number " + echo(token));
            }
            m_values.push_back(static_cast<float>(value));
        }
        return true;
    }

    // Checks what can be known only at the end of the text. These errors concern the file as a
    // whole, so they are set directly, without the line number fail() would add.
    bool finish() {
        if (m_edge == 0) {
            m_error = "missing LUT_3D_SIZE";
            return false;
        }
        if (m_values.size() != 3 * m_entries) {
            m_error = "LUT_3D_SIZE " + std::to_string(m_edge) + " needs " +
                      std::to_string(m_entries) + " entries, found " +
                      std::to_string(m_values.size() / 3);
            return false;
        }
        if (m_seenInputRange && (m_seenDomainMin || m_seenDomainMax)) {
            m_error = "LUT_3D_INPUT_RANGE and DOMAIN_MIN or DOMAIN_MAX both give the domain";
            return false;
        }
        for (int c = 0; c < 3; ++c) {
            // A strict order also keeps the divisor in axis() above zero.
            if (!(m_domainMin[c] < m_domainMax[c])) {
                m_error = "the domain minimum must lie below the maximum in every channel";
                return false;
            }
        }
        resample();
        return true;
    }

    // The engine's table samples 0..1 on every axis; the file samples its domain. Each engine
    // grid point is looked up in the file's grid, interpolating between its neighbours.
    struct AxisSample {
        // Two neighbouring file indices and the weight of the higher one. At the last index both
        // are the same and the fraction is 0.
        int low;
        int high;
        double fraction;
    };

    // Maps each engine grid point to a position in the file's grid along one channel. With edge 3
    // and a domain of 0 to 2, point 1 is input 0.5 and lands at 0.5: low 0, high 1, fraction 0.5.
    // With the default domain each point lands on its own index.
    std::vector<AxisSample> axis(int channel) const {
        std::vector<AxisSample> samples(static_cast<size_t>(m_edge));
        const double last = m_edge - 1;
        for (int i = 0; i < m_edge; ++i) {
            const double input = i / last;
            double t = (input - m_domainMin[channel]) /
                       (m_domainMax[channel] - m_domainMin[channel]) * last;
            // Inputs outside the domain would index past the table. With edge 3 and a domain of
            // 0.25 to 0.75, the positions -1, 1 and 3 become 0, 1 and 2.
            t = std::clamp(t, 0.0, last);
            // Rounding in the division can give 1.9999999999 for 2; without the snap that would
            // take index 1 and blend, where the file's own entry is meant.
            if (std::abs(t - std::round(t)) < kSnap) {
                t = std::round(t);
            }
            const int low = static_cast<int>(std::floor(t));
            samples[static_cast<size_t>(i)] = {low, std::min(low + 1, m_edge - 1), t - low};
        }
        return samples;
    }

    // Finds a value in file order, red fastest. With edge 3, r 1, g 2 and b 1 give entry (1 * 3 +
    // 2) * 3 + 1 = 16, whose red is at 48.
    double value(int r, int g, int b, int channel) const {
        const size_t index = (size_t(b) * size_t(m_edge) + size_t(g)) * size_t(m_edge) + size_t(r);
        return m_values[index * 3 + static_cast<size_t>(channel)];
    }

    void resample() {
        // The domain can differ per channel, so each axis has its own positions. They are worked
        // out once here, not again for every entry.
        const std::vector<AxisSample> red = axis(0), green = axis(1), blue = axis(2);
        m_table.edge = m_edge;
        m_table.rgba.assign(m_entries * LutTable::skEntryBytes, 0);
        uint8_t* out = m_table.rgba.data();
        // Blue outermost and red innermost is the table's storage order, so the output pointer
        // only moves forward.
        for (const AxisSample& b : blue) {
            for (const AxisSample& g : green) {
                for (const AxisSample& r : red) {
                    for (int c = 0; c < 3; ++c) {
                        const double v000 = value(r.low, g.low, b.low, c);
                        const double v100 = value(r.high, g.low, b.low, c);
                        const double v010 = value(r.low, g.high, b.low, c);
                        const double v110 = value(r.high, g.high, b.low, c);
                        const double v001 = value(r.low, g.low, b.high, c);
                        const double v101 = value(r.high, g.low, b.high, c);
                        const double v011 = value(r.low, g.high, b.high, c);
                        const double v111 = value(r.high, g.high, b.high, c);
                        // Eight corners become four along red, then two along green, then one
                        // along blue. Where all fractions are 0 the result is exactly the low
                        // corner.
                        const double v00 = v000 + (v100 - v000) * r.fraction;
                        const double v10 = v010 + (v110 - v010) * r.fraction;
                        const double v01 = v001 + (v101 - v001) * r.fraction;
                        const double v11 = v011 + (v111 - v011) * r.fraction;
                        const double v0 = v00 + (v10 - v00) * g.fraction;
                        const double v1 = v01 + (v11 - v01) * g.fraction;
                        const double v = v0 + (v1 - v0) * b.fraction;
                        // Clamping comes after the blend, so file values outside 0 to 1 still
                        // count in full between neighbours. Halves round up here: 0.5 gives 127.5,
                        // stored as 128.
                        out[c] =
                            static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * kCodeMax));
                    }
                    out[3] = 255;
                    out += LutTable::skEntryBytes;
                }
            }
        }
    }

    std::string_view m_text;
    // The parser owns neither the text, the table nor the error string; all three must outlive it.
    LutTable& m_table;
    std::string& m_error;
    int m_lineNumber = 0;
    int m_edge = 0;
    size_t m_entries = 0;
    bool m_seenSize = false;
    bool m_seenDomainMin = false;
    bool m_seenDomainMax = false;
    bool m_seenInputRange = false;
    Rgb m_domainMin{0.0, 0.0, 0.0};
    Rgb m_domainMax{1.0, 1.0, 1.0};
    // Three floats per entry, in file order. A line that fails part way ends the run, so finish()
    // sees whole entries.
    std::vector<float> m_values;
};

} // namespace

bool CubeReader::parse(const char* text, size_t size, LutTable& table, std::string& error) {
    // Null with size 0 counts as empty text and ends in the missing size error.
    if (!text && size > 0) {
        error = "no text";
        return false;
    }
    LutTable parsed;
    Parser parser(std::string_view(text ? text : "", size), parsed, error);
    if (!parser.run()) {
        return false;
    }
    table = std::move(parsed);
    return true;
}

} // namespace karvex::tools
