/*
 * Fills the pin and line counts of a panel record from the controller's geometry pages.
 * readPinPages stops at the first failed read, and the counts stored up to then stay in the
 * record.
 */
#include "parameters/panel_pins.h"

#include "kv_standard.h"

namespace kv::params {

void storeLineWords(RecordBytes& rec, const Reply4& page0) {
    rec.set16(offsetof(KVPanel, sensorLines), uint16_t(page0.r1() | page0.r2() << 8));
    rec.set16(offsetof(KVPanel, driverLines), uint16_t(page0.r3() | page0.r4() << 8));
}

bool readPinPages(RecordBytes& rec, bool withSlaveDriverPins) {
    const size_t pins = offsetof(KVPanel, pinCounts);
    Reply4 page, config;
    if (!readPanelPage(1, page)) return false;
    rec.set8(pins + 0, page.r1());
    rec.set8(pins + 1, page.r2());
    rec.set8(pins + 7, page.r3());
    rec.set8(pins + 3, page.r4() >> 4);
    if (!readPanelPage(0, page)) return false;
    storeLineWords(rec, page);
    if (!readConfiguration(config)) return false;
    if (config.r1() < 2) return true;
    if (!readPanelPage(2, page)) return false;
    // When page 2 is read, its r1 replaces the count taken above from the high nibble of page 1's
    // r4.
    rec.set8(pins + 3, page.r1());
    if (withSlaveDriverPins) rec.set8(pins + 2, page.r2());
    rec.set8(pins + 4, page.r3());
    rec.set8(pins + 5, page.r4());
    return true;
}

}  // namespace kv::params
