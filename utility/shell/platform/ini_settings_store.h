// The settings store as an INI file: numbers as decimal text, texts as they are.
#pragma once

#include <QSettings>

#include "core/environment.h"

namespace kv::shell {

class IniSettingsStore final : public SettingsStore {
public:
    explicit IniSettingsStore(const QString& path);

    std::optional<int32_t> number(const std::string& name) const override;
    std::optional<std::string> text(const std::string& name, size_t maxBytes) const override;
    void setNumber(const std::string& name, int32_t value) override;
    void setText(const std::string& name, const std::string& value) override;
    bool commit() override;

private:
    std::optional<QString> raw(const std::string& name) const;
    mutable QSettings settings_;
};

}  // namespace kv::shell
