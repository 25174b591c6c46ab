/*
 * Keeps named numbers and texts in one QSettings object in INI format. Both typed readers go
 * through raw, which reduces the stored value to one string or to nothing, and then apply their
 * own limits. Changes made by the setters are confirmed only by commit, which flushes them and
 * reports the status.
 */
#include "ini_settings_store.h"

#include <QStringList>

namespace kv::shell {

IniSettingsStore::IniSettingsStore(const QString& path) : settings_(path, QSettings::IniFormat) {}

std::optional<QString> IniSettingsStore::raw(const std::string& name) const {
    const QVariant v = settings_.value(QString::fromStdString(name));
    if (!v.isValid()) return std::nullopt;
    // An unquoted value with commas reads back as a list.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(',');
    return v.toString();
}

std::optional<int32_t> IniSettingsStore::number(const std::string& name) const {
    const auto v = raw(name);
    if (!v) return std::nullopt;
    bool ok = false;
    const qlonglong n = v->trimmed().toLongLong(&ok);
    // A 32-bit value, read as signed: 4294967291 and -5 are the same value.
    if (!ok || n < INT32_MIN || n > static_cast<qlonglong>(UINT32_MAX)) return std::nullopt;
    // Text "4294967291" passes the range test and becomes -5 here; "4294967296" is one too large
    // and has already given nothing, as has text that is not a decimal number.
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

std::optional<std::string> IniSettingsStore::text(const std::string& name, size_t maxBytes) const {
    const auto v = raw(name);
    if (!v) return std::nullopt;
    std::string s = v->toStdString();
    // maxBytes includes a terminating zero: with 4, "abc" fits and "abcd" is refused whole, not
    // cut. The length is counted in UTF-8 bytes.
    if (s.size() + 1 > maxBytes) return std::nullopt;
    return s;
}

void IniSettingsStore::setNumber(const std::string& name, int32_t value) {
    settings_.setValue(QString::fromStdString(name), value);
}

void IniSettingsStore::setText(const std::string& name, const std::string& value) {
    settings_.setValue(QString::fromStdString(name), QString::fromStdString(value));
}

bool IniSettingsStore::commit() {
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

}  // namespace kv::shell
