/*
 * Turns the configuration file's text into controller patterns and compares connected controllers
 * with them. Loading passes a null profile when there is no file, which leaves all lists empty, so
 * no controller gets special treatment. Malformed entries are dropped one by one and do not spoil
 * their neighbours.
 */
#include "controller_lists.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "common/field_text.h"
#include "diagnostics/thresholds.h"
#include "kvplatform/private_profile.h"

namespace kv::diag {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // For " ab " first is 1 and the last character sits at 2, so the length is 2 + 1 - 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// A whole decimal number, or nothing for "*"; false for anything else.
bool field(const std::string& word, std::optional<int>& out) {
    if (word == "*") {
        out.reset();
        return true;
    }
    // Six digits at most keep std::stoi within int, so it cannot throw. A sign is not a digit, so
    // "-1" is refused.
    if (word.empty() ||
        !std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        word.size() > 6)
        return false;
    out = std::stoi(word);
    return true;
}

bool anyMatches(const std::vector<ControllerPattern>& list, const KVFirmwareInfo& info) {
    return std::any_of(list.begin(), list.end(),
                       [&](const ControllerPattern& p) { return p.matches(info); });
}

}  // namespace

// The product must be equal; a part without a value accepts any number.
bool ControllerPattern::matches(const KVFirmwareInfo& info) const {
    return info.product == product && (!major || *major == info.major) &&
           (!minor || *minor == info.minor) && (!variant || *variant == info.variant);
}

std::vector<ControllerPattern> parseControllerList(const std::string& text) {
    std::vector<ControllerPattern> out;
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ',')) {
        std::stringstream words(entry);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // "3500 * 2" gives three words and is skipped, as is an empty entry left by a trailing
        // comma.
        if (w.size() != 4) continue;
        ControllerPattern p;
        std::optional<int> product;
        // "*" is a valid field but leaves product without a value, so an entry that would take any
        // product is refused.
        if (!field(w[0], product) || !product || !field(w[1], p.major) || !field(w[2], p.minor) ||
            !field(w[3], p.variant))
            continue;
        p.product = *product;
        out.push_back(p);
    }
    return out;
}

bool ControllerLists::specialModelOf(const binding::DeviceAccess& device) const {
    // Without this check, blank texts in the file would match a controller whose own texts are
    // blank.
    if (specialModel.empty() || specialPanel.empty()) return false;
    const std::string version =
        text::fieldText(device.facts.versions.texts[0], sizeof device.facts.versions.texts[0]);
    const std::string panel = text::fieldText(device.info.panelText, sizeof device.info.panelText);
    // The length test comes first so that index 7 exists.
    return version.size() > 7 && version[7] == '1' && trimmed(device.facts.model) == specialModel &&
           trimmed(panel) == specialPanel;
}

bool ControllerLists::orientationException(const KVFirmwareInfo& info) const {
    return anyMatches(orientationExceptions, info);
}

bool ControllerLists::referenceException(const KVFirmwareInfo& info) const {
    return anyMatches(referenceExceptions, info);
}

ControllerLists readControllerLists(const platform::PrivateProfile* file) {
    ControllerLists lists;
    if (!file) return lists;
    const auto text = [&](const char* section, const char* key) {
        // A missing key reads the same as an empty one.
        return trimmed(file->value(section, key).value_or(""));
    };
    lists.specialModel = text(kSpecialModelSection, "Model");
    lists.specialPanel = text(kSpecialModelSection, "Panel");
    lists.orientationExceptions =
        parseControllerList(text(kOrientationExceptionSection, "Controllers"));
    lists.referenceExceptions =
        parseControllerList(text(kReferenceExceptionSection, "Controllers"));
    return lists;
}

ControllerLists loadControllerLists(const std::string& programFolder) {
    const auto file =
        platform::PrivateProfile::load(programFolder + "/" + kDiagnosticConfigFileName);
    return readControllerLists(file ? &*file : nullptr);
}

}  // namespace kv::diag
