// Controls that pages of both generations show the same way: the panel and cover lens
// lists, the water mode pictures, the orientation radios and the edge compensation sliders.
#pragma once

#include <vector>

#include "binding/device_access.h"
#include "binding/firmware_tables.h"
#include "common/prompts.h"
#include "para_tab.h"
#include "parameters/item_view.h"

namespace kv::shell {

// Fills list listId with the texts the library gives for the codes 0 .. upperLimit of the
// panel size (item 0) or cover lens (item 1), as the tables keep them for the controller's
// firmware (read from the controller only when not kept); codes get each entry's code. Texts
// holding skip (in lower case) are left out; the entry of the item's value is selected; a list of
// one selected entry is disabled.
void fillPanelList(const CKVParaParentDlg& page, int listId, std::vector<int>& codes,
                   params::ItemView entry, int item, const char* skip,
                   const binding::DeviceAccess& access, binding::FirmwareTables& tables);

// Pictures 510..512 with the mode of the water value lit; 511 and 512 only where bits 0 and
// 1 of the item's upper limit allow them.
void loadWaterMode(const CKVParaParentDlg& page, params::ItemView mode);
void showWaterMode(const CKVParaParentDlg& page, int value);

// The "Change Interface" box 470, which asks first, and radios 460..463 choosing item 0 of
// the host interface (Auto Detect 8, USB 0, RS232 / UART 1, I2C 2), each offered when its bit
// of item 0's upper limit (7, 0, 1, 2) is set.
void connectInterfaceChoice(CKVParaParentDlg& page, Prompts& prompts, KVHostInterface& host);
// The box cleared and enabled, the radios cleared and disabled; then, when the controller
// offers no change, the box disabled, else the radio of the interface in use checked
// (flags bit 3: Auto Detect, else 461 + bits 0..1; the value 3 names no radio). Unticking
// the box later puts inUse back into item 0 and checks that radio again.
void loadInterfaceChoice(const CKVParaParentDlg& page, bool changeOffered, uint8_t flags,
                         uint8_t inUse);

// Radios 460..463 choose item 11 (picture 512 shows image 224 + choice); a choice above 3
// becomes 0 in the record at load.
void connectOrientation(CKVParaParentDlg& page, KVCoordinate& c);
void loadOrientation(const CKVParaParentDlg& page, KVCoordinate& c);

// Sliders 504..507 for items 12..15 with their levels in statics 320..323, shown only when
// all four items are supported; the record takes the positions at StorePage, only from
// sliders that the last load showed.
void connectEdgeSliders(CKVParaParentDlg& page);
void loadEdges(const CKVParaParentDlg& page, const KVCoordinate& c);
void storeEdges(const CKVParaParentDlg& page, KVCoordinate& c);

}  // namespace kv::shell
