// The soak's scenario, shared by the soak benchmark and its short end-to-end test: surfaces lost
// every 1,000 frames, a resize every 5,000, a full-screen switch every 7,000, go/stop every 3,000.
#pragma once
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

inline std::string soakScenario(int frames) {
    std::vector<std::pair<int, std::string>> events;
    for (int f = 1000; f <= frames; f += 1000) events.push_back({f, "lose-surfaces"});
    for (int f = 5000, i = 0; f <= frames; f += 5000, ++i)
        events.push_back({f, i % 2 ? "resize 640 480" : "resize 800 600"});
    for (int f = 7000; f <= frames; f += 7000) events.push_back({f, "key alt+return"});
    for (int f = 3000; f <= frames; f += 3000) events.push_back({f, "key return"});
    std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::string text;
    for (auto& [frame, action] : events) text += "at " + std::to_string(frame) + " " + action + "\n";
    return text + "at " + std::to_string(frames) + " key escape\n";
}
