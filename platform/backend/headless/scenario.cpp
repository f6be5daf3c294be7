// The scenario parser: text in, a Scenario or the first error with its line number out.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "backend/headless/headless.h"
#include "backend/keys.h"
#include "services/trace.h"
#include "services/faults.h"
#include "services/settings.h"

namespace kit::headless {
namespace {

constexpr std::int32_t defaultFailCode = 0;  // the failing operation's own code

// What a screen can be: X11 keeps window coordinates and sizes in 16 bits.
constexpr int screenLow = -32768, screenHigh = 32767;
// The slowest clock a recording can keep in step with: one frame a second.
constexpr long long maxClockStep = 1000;
// A surface busy this many times in a row is already far beyond any real driver's moment of work;
// the program retries at once, so the scenario's busy locks in all are held to it.
constexpr int maxLockBusy = 100000;
// Every action may cost a rebuild of the environment or a picture's encoding, tens of milliseconds;
// a scenario drives a run with a few (the 200,000-frame soak with a few hundred).
constexpr std::size_t maxActions = 500;
// Errors quote at most this much of a word, so that a stray megabyte makes a short line.
constexpr std::size_t quoteLimit = 40;

// A word as an error shows it: cut short, with control bytes, bytes beyond ASCII and quotes escaped,
// so that no byte of it can reach a terminal as a command.
std::string quote(std::string_view word) {
    const bool cut = word.size() > quoteLimit;
    if (cut) word = word.substr(0, quoteLimit);
    std::string shown = "'";
    for (const char c : word) {
        const char one[2] = {c, '\0'};
        shown += c == '\0' || static_cast<unsigned char>(c) >= 0x80 ? traceName(std::string_view(&c, 1)) : traceQuote(one);
    }
    return shown + (cut ? "...'" : "'");
}

// A plain name in the working folder: no folder part, not . or ..
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

struct KeyName {
    const char* name;
    int vk;
    bool alt;
};
constexpr KeyName keyNames[] = {
    {"escape", virtualKeyOf("Escape"), false}, {"return", virtualKeyOf("Enter"), false},
    {"alt+return", virtualKeyOf("Enter"), true}, {"space", virtualKeyOf("Space"), false},
    {"f1", virtualKeyOf("F1"), false}, {"f2", virtualKeyOf("F2"), false}, {"alt+x", virtualKeyOf("KeyX"), true},
};

class LineParser {
public:
    LineParser(std::vector<std::string_view> words) : words_(std::move(words)) {}

    bool atEnd() const { return next_ >= words_.size(); }
    std::string_view peek() const { return atEnd() ? std::string_view() : words_[next_]; }

    // Each returns false and sets error() when the word is missing or wrong.
    bool word(const char* what, std::string_view* out) {
        if (atEnd()) return fail(std::string("missing ") + what);
        *out = words_[next_++];
        return true;
    }
    bool number(const char* what, long long low, long long high, long long* out) {
        std::string_view text;
        if (!word(what, &text)) return false;
        if (!parseNumber(text, out)) return fail(std::string("bad ") + what + " " + quote(text));
        if (*out < low || *out > high)
            return fail(std::string(what) + " " + std::string(text) + " out of range (" + std::to_string(low) +
                        " to " + std::to_string(high) + ")");
        return true;
    }
    bool integer(const char* what, int low, int high, int* out) {
        long long value;
        if (!number(what, low, high, &value)) return false;
        *out = static_cast<int>(value);
        return true;
    }
    bool end() {
        if (atEnd()) return true;
        return fail("unexpected " + quote(words_[next_]));
    }
    bool fail(const std::string& message) {
        if (error_.empty()) error_ = message;
        return false;
    }
    const std::string& error() const { return error_; }

private:
    std::vector<std::string_view> words_;
    std::size_t next_ = 0;
    std::string error_;
};

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool parseAction(LineParser& p, Action* a) {
    std::string_view verb;
    if (!p.word("action", &verb)) return false;
    a->text = std::string(verb);
    if (verb == "key") {
        std::string_view name;
        if (!p.word("key name", &name)) return false;
        for (const KeyName& k : keyNames) {
            if (name == k.name) {
                a->kind = ActionKind::Key;
                a->vk = k.vk;
                a->alt = k.alt;
                a->text += " " + std::string(name);
                return p.end();
            }
        }
        return p.fail("unknown key " + quote(name));
    }
    if (verb == "rclick" || verb == "move") {
        a->kind = verb == "rclick" ? ActionKind::RightClick : ActionKind::Move;
        if (!p.integer("x", screenLow, screenHigh, &a->x) || !p.integer("y", screenLow, screenHigh, &a->y))
            return false;
        a->text += " " + std::to_string(a->x) + " " + std::to_string(a->y);
        return p.end();
    }
    if (verb == "resize") {
        a->kind = ActionKind::Resize;
        if (!p.integer("width", 1, screenHigh, &a->w) || !p.integer("height", 1, screenHigh, &a->h)) return false;
        a->text += " " + std::to_string(a->w) + " " + std::to_string(a->h);
        return p.end();
    }
    if (verb == "capture") {
        a->kind = ActionKind::Capture;
        std::string_view file;
        if (!p.word("file name", &file)) return false;
        a->file = std::string(file);
        a->text += " " + a->file;
        return p.end();
    }
    if (verb == "rename") {
        a->kind = ActionKind::Rename;
        std::string_view from, to;
        if (!p.word("file name", &from) || !p.word("new name", &to)) return false;
        for (std::string_view name : {from, to})
            if (!plainName(name)) return p.fail("rename takes plain names in the working folder, not " + quote(name));
        a->file = std::string(from);
        a->target = std::string(to);
        a->text += " " + a->file + " " + a->target;
        return p.end();
    }
    static constexpr struct {
        const char* name;
        ActionKind kind;
    } plain[] = {{"close", ActionKind::Close},
                 {"minimise", ActionKind::Minimise},
                 {"restore", ActionKind::Restore},
                 {"lose-surfaces", ActionKind::LoseSurfaces}};
    for (const auto& entry : plain) {
        if (verb == entry.name) {
            a->kind = entry.kind;
            return p.end();
        }
    }
    return p.fail("unknown action " + quote(verb));
}

bool parseDialog(LineParser& p, DialogAnswer* d) {
    std::string_view how;
    if (!p.word("dialog answer (ok, cancel or choose)", &how)) return false;
    if (how == "ok") d->kind = DialogAnswerKind::Ok;
    else if (how == "cancel") d->kind = DialogAnswerKind::Cancel;
    else if (how == "choose") {
        d->kind = DialogAnswerKind::Choose;
        std::string_view device, mode, window;
        if (!p.word("device", &device) || !p.word("mode", &mode) || !p.word("windowed or fullscreen", &window))
            return false;
        if (window != "windowed" && window != "fullscreen")
            return p.fail("expected windowed or fullscreen, not " + quote(window));
        d->device = std::string(device);
        d->mode = std::string(mode);
        d->windowed = window == "windowed";
    } else {
        return p.fail("unknown dialog answer " + quote(how));
    }
    return p.end();
}

// What the lines so far have asked for in all.
struct Totals {
    long long lockBusy = 0;
};

// One line; false with p.error() set when it is wrong.
bool parseLine(LineParser& p, int line, Scenario* s, Totals* totals) {
    std::string_view command;
    p.word("command", &command);
    if (command == "clock") {
        long long start, step;
        if (!p.number("start", 0, UINT32_MAX, &start) || !p.number("step", 0, maxClockStep, &step)) return false;
        s->clockGiven = true;
        s->clockStart = static_cast<std::uint32_t>(start);
        s->clockStep = static_cast<std::uint32_t>(step);
        return p.end();
    }
    if (command == "at") {
        if (s->actions.size() >= maxActions)
            return p.fail("more than " + std::to_string(maxActions) + " actions; a scenario drives a run with a few");
        Action a;
        a.line = line;
        if (!p.integer("frame number", 0, INT_MAX, &a.frame) || !parseAction(p, &a)) return false;
        s->actions.push_back(std::move(a));
        return true;
    }
    if (command == "dialog") {
        DialogAnswer d;
        if (!parseDialog(p, &d)) return false;
        s->dialogs.push_back(std::move(d));
        return true;
    }
    if (command == "menu") {
        if (p.peek() == "none") {
            std::string_view none;
            p.word("none", &none);
            s->menus.push_back(0);
            return p.end();
        }
        long long id;
        if (!p.number("menu id", 0, UINT32_MAX, &id)) return false;
        s->menus.push_back(static_cast<unsigned>(id));
        return p.end();
    }
    if (command == "fail") {
        FaultSpec f;
        std::string_view what;
        if (!p.word("failure name", &what)) return false;
        const std::optional<Fault> fault = faultNamed(what, &f.argument);
        if (!fault) return p.fail("unknown failure " + quote(what));
        f.fault = *fault;
        f.code = defaultFailCode;
        if (!p.atEnd()) {
            long long code;
            if (!p.number("code", INT32_MIN, UINT32_MAX, &code)) return false;
            f.code = static_cast<std::int32_t>(static_cast<std::uint32_t>(code));
        }
        if (!p.atEnd() && !p.integer("count", INT_MIN, INT_MAX, &f.count)) return false;
        // The program retries a busy lock at once, without a turn of its loop: no bound could end it.
        if (f.fault == Fault::LockBusy && f.count <= 0)
            return p.fail("lock-busy takes a count: a surface busy for ever would hold the program for ever");
        if (f.fault == Fault::LockBusy && f.count > maxLockBusy)
            return p.fail("lock-busy count " + std::to_string(f.count) + " out of range (1 to " +
                          std::to_string(maxLockBusy) + ")");
        if (f.fault == Fault::LockBusy && (totals->lockBusy += f.count) > maxLockBusy)
            return p.fail("lock-busy counts add up to more than " + std::to_string(maxLockBusy));
        s->faults.push_back(std::move(f));
        return p.end();
    }
    return p.fail("unknown command " + quote(command));
}

}  // namespace

namespace {

// Adds one text's lines to *s; "" or the first error.
std::string parseText(std::string_view text, const std::string& name, Scenario* s, Totals* totals) {
    int line = 0;
    // Editors that save UTF-8 with a byte-order mark put it before the first command.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        ++line;
        std::size_t newline = text.find('\n');
        std::string_view content = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        content = content.substr(0, content.find('#'));
        std::vector<std::string_view> words = splitWords(content);
        if (words.empty()) continue;
        LineParser p(std::move(words));
        if (!parseLine(p, line, s, totals)) return "scenario " + name + ":" + std::to_string(line) + ": " + p.error();
    }
    return "";
}

}  // namespace

std::string parseScenarios(const std::vector<ScenarioText>& texts, Scenario* out) {
    Scenario s;
    Totals totals;
    for (const ScenarioText& t : texts)
        if (std::string error = parseText(t.text, t.name, &s, &totals); !error.empty()) return error;
    std::stable_sort(s.actions.begin(), s.actions.end(),
                     [](const Action& a, const Action& b) { return a.frame < b.frame; });
    // A capture right after the same one writes the same picture again: one is enough.
    const auto sameCapture = [](const Action& a, const Action& b) {
        return a.kind == ActionKind::Capture && b.kind == ActionKind::Capture && a.frame == b.frame && a.file == b.file;
    };
    s.actions.erase(std::unique(s.actions.begin(), s.actions.end(), sameCapture), s.actions.end());
    if (out != nullptr) *out = std::move(s);
    return "";
}

std::string parseScenario(std::string_view text, const std::string& name, Scenario* out) {
    return parseScenarios({{text, name}}, out);
}

}  // namespace kit::headless
