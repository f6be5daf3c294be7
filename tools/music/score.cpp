/*
 * Parses a score line by line into a Song, then checks it as a whole. readScore splits each line
 * with words and acts on the first word: a digit means a row for the open track, anything else is
 * a directive that closes that track. Tracks live only during the parse; channel copies their
 * cells into patterns, so a track must be defined above the patterns that use it. Helpers report
 * trouble by throwing through bad, and readScore alone catches it and adds the line number.
 */
#include "score.h"

#include <cctype>
#include <map>
#include <sstream>
#include <vector>

namespace modgen {
namespace {

// `rows` is sized to `length` when the track is defined, and rows the score leaves out stay empty
// cells.
struct Track {
    int length = kRows;
    std::vector<Cell> rows;
};

// Thrown inside the reader only, turned into the "line N: reason" result.
struct ScoreError {
    std::string reason;
};

[[noreturn]] void bad(const std::string& reason) { throw ScoreError{reason}; }

// Splits a line into words; a double-quoted text is one word (without its quotes).
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        } else if (line[i] == '#') {
            // Only a # at the start of a word begins a comment, so the one in "F#3" stays part of
            // the note.
            break;
        } else if (line[i] == '"') {
            std::size_t end = line.find('"', i + 1);
            if (end == std::string::npos) bad("unterminated text");
            out.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
            out.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// Reads an unsigned number in `base` and accepts low to high inclusive. A sign or other stray
// character gets digit 99, which fails in both bases used here, as does a hex letter in base 10.
int number(const std::string& word, int base, int low, int high, const char* what) {
    if (word.empty()) bad(std::string("missing ") + what);
    int value = 0;
    for (char c : word) {
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : std::isxdigit(static_cast<unsigned char>(c))
                        ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                        : 99;
        if (digit >= base) bad(std::string("bad ") + what + " \"" + word + "\"");
        value = value * base + digit;
        // Stopping once past `high` keeps a long string of digits from overflowing the int; the
        // range check below then rejects it.
        if (value > high) break;
    }
    if (value < low || value > high) bad(std::string(what) + " \"" + word + "\" out of range");
    return value;
}

// "C-2", "F#3" (tracker octaves 1 to 3) or "---".
int note(const std::string& word) {
    if (word == "---") return -1;
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (word.size() == 3 && word[2] >= '1' && word[2] <= '3') {
        // The result indexes the period table: "F#3" is (3 - 1) * 12 + 6 = 30.
        for (int i = 0; i < 12; ++i)
            if (word.compare(0, 2, names[i]) == 0) return (word[2] - '1') * 12 + i;
    }
    bad("bad note \"" + word + "\" (C-1 .. B-3 or ---)");
}

// A row of a track: ROW NOTE INSTRUMENT [EFFECT], e.g. "08 F#3 01 C20" or "12 --- .. A04".
void readRow(const std::vector<std::string>& w, Track* track) {
    if (w.size() < 3 || w.size() > 4) bad("a row is: ROW NOTE INSTRUMENT [EFFECT]");
    // Rows may come in any order, and one given twice keeps the later cell. The bound keeps the
    // index inside the track.
    int row = number(w[0], 10, 0, track->length - 1, "row");
    Cell cell;
    cell.note = note(w[1]);
    // Instrument numbers are hexadecimal, so "1F" is 31. Zero cannot be written as a number; ".."
    // stands for it.
    cell.instrument = w[2] == ".." ? 0 : number(w[2], 16, 1, 31, "instrument");
    if (w.size() == 4 && w[3] != "...") {
        if (w[3].size() != 3) bad("bad effect \"" + w[3] + "\"");
        // One digit of effect and two of param: "C20" gives effect 12 and param 32.
        cell.effect = number(w[3].substr(0, 1), 16, 0, 15, "effect");
        cell.param = number(w[3].substr(1), 16, 0, 255, "effect");
    }
    track->rows[row] = cell;
}

// A channel of a pattern: "-" (empty) or TRACK+TRACK..., repeated to fill the 64 rows.
std::vector<Cell> channel(const std::string& spec, const std::map<std::string, Track>& tracks) {
    std::vector<Cell> cells;
    if (spec == "-") return std::vector<Cell>(kRows);
    std::stringstream parts(spec);
    std::string name;
    while (std::getline(parts, name, '+')) {
        auto found = tracks.find(name);
        if (found == tracks.end()) bad("no track \"" + name + "\"");
        cells.insert(cells.end(), found->second.rows.begin(), found->second.rows.end());
    }
    // Two 16-row tracks make 32 rows and play twice; three make 48, which does not divide 64. The
    // empty test must come first, since it prevents a modulo by zero.
    if (cells.empty() || cells.size() > kRows || kRows % cells.size() != 0)
        bad("\"" + spec + "\" is not a whole part of 64 rows");
    std::vector<Cell> full;
    while (full.size() < kRows) full.insert(full.end(), cells.begin(), cells.end());
    return full;
}

}  // namespace

// Expects a fresh Song, as instruments and order entries are appended and `defined` starts empty.
// After a failure the song may be partly filled.
bool readScore(const std::string& text, Song* song, std::string* error) {
    std::map<std::string, Track> tracks;
    std::vector<bool> defined;
    Track* track = nullptr;  // the track whose rows follow
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    try {
        while (std::getline(lines, line)) {
            ++lineNumber;
            std::vector<std::string> w = words(line);
            if (w.empty()) continue;
            const std::string& key = w[0];
            // An empty quoted word yields a null character here, which is no digit, so the line
            // ends up as unreadable.
            if (std::isdigit(static_cast<unsigned char>(key[0]))) {
                if (!track) bad("a row outside a track");
                readRow(w, track);
                continue;
            }
            track = nullptr;
            if (key == "title" && w.size() == 2) {
                song->title = w[1];
            } else if (key == "speed" && w.size() == 2) {
                song->speed = number(w[1], 10, 1, 31, "speed");
            } else if (key == "tempo" && w.size() == 2) {
                song->tempo = number(w[1], 10, 32, 255, "tempo");
            } else if (key == "pan" && w.size() == 3) {
                song->pan[number(w[1], 10, 1, kChannels, "channel") - 1] = number(w[2], 16, 0, 255, "pan");
            } else if (key == "instrument" && w.size() == 5) {
                Instrument in;
                in.number = number(w[1], 16, 1, 31, "instrument");
                in.voice = w[2];
                in.volume = number(w[3], 10, 0, 64, "volume");
                in.name = w[4];
                for (const Instrument& other : song->instruments)
                    if (other.number == in.number) bad("instrument " + w[1] + " defined twice");
                song->instruments.push_back(in);
            } else if (key == "track" && (w.size() == 2 || w.size() == 3)) {
                if (tracks.count(w[1])) bad("track \"" + w[1] + "\" defined twice");
                Track fresh;
                fresh.length = w.size() == 3 ? number(w[2], 10, 1, kRows, "track length") : kRows;
                fresh.rows.resize(fresh.length);
                // Points at the copy in the map, not at `fresh`, so the rows that follow land
                // where channel looks them up.
                track = &(tracks[w[1]] = fresh);
            } else if (key == "pattern" && w.size() == 2 + kChannels) {
                int n = number(w[1], 10, 0, 63, "pattern");
                // Patterns may come in any order. If pattern 5 comes first, the list grows to 6
                // and `defined` keeps 0 to 4 marked as missing until they appear.
                if (static_cast<int>(song->patterns.size()) <= n) {
                    song->patterns.resize(n + 1);
                    defined.resize(n + 1);
                }
                if (defined[n]) bad("pattern " + w[1] + " defined twice");
                defined[n] = true;
                for (int c = 0; c < kChannels; ++c) {
                    std::vector<Cell> cells = channel(w[2 + c], tracks);
                    for (int r = 0; r < kRows; ++r) song->patterns[n][r][c] = cells[r];
                }
            } else if (key == "order" && w.size() >= 2) {
                // Several order lines add up to one list.
                for (std::size_t i = 1; i < w.size(); ++i) song->order.push_back(number(w[i], 10, 0, 63, "pattern"));
            } else {
                bad("cannot read \"" + line + "\"");
            }
        }
        // The remaining checks concern the whole score, so zero drops the "line N" prefix. They
        // wait until the end because an order line may precede its patterns, and a track may use
        // an instrument defined further down.
        lineNumber = 0;
        if (song->order.empty() || song->order.size() > 128) bad("the order list needs 1 to 128 entries");
        for (int p : song->order)
            if (p >= static_cast<int>(defined.size()) || !defined[p]) bad("order names undefined pattern " + std::to_string(p));
        for (std::size_t p = 0; p < defined.size(); ++p)
            if (!defined[p]) bad("pattern " + std::to_string(p) + " is missing (patterns are numbered without gaps)");
        for (const Pattern& pattern : song->patterns)
            for (const auto& row : pattern)
                for (const Cell& cell : row) {
                    if (cell.instrument == 0) continue;
                    bool known = false;
                    for (const Instrument& in : song->instruments) known |= in.number == cell.instrument;
                    if (!known) bad("instrument " + std::to_string(cell.instrument) + " is used but not defined");
                }
    } catch (const ScoreError& e) {
        *error = (lineNumber ? "line " + std::to_string(lineNumber) + ": " : std::string()) + e.reason;
        return false;
    }
    return true;
}

}  // namespace modgen
