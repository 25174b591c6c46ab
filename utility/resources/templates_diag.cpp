// The Diagnostic page, its open/short and noise panels and the batch dialog.
#include "diag_ids.h"
#include "dialog_templates.h"
#include "resource_ids.h"

namespace kv::res {
namespace {
using K = ControlKind;

// The tools form one column at a step of 56: 4, 60, 116 and 172, each 50 high. The last ends at
// 222, within the page's 230.
constexpr ControlTemplate kDiag[] = {
    {kIdOpenShortTool, K::LargeButton, "Open Short\nTest", 4, 4, 76, 50},
    {kIdNoiseTool, K::LargeButton, "Noise Level", 4, 60, 76, 50},
    {kIdThreeDTool, K::LargeButton, "3D Module", 4, 116, 76, 50},
    {kIdReferenceTool, K::LargeButton, "Environment\nReference", 4, 172, 76, 50},
};

constexpr ControlTemplate kScan[] = {
    {kIdTestStart, K::Button, "Start", 4, 4, 58, 16},
    {kIdTestCancel, K::Button, "Cancel", 4, 23, 58, 16},
    {kIdTestSave, K::Button, "Save", 4, 42, 58, 16},
    {kIdSelectFolder, K::Button, "Select Folder", 4, 61, 58, 16},
    {kIdStartPicture, K::Picture, "", 4, 84, 58, 24, kBmpStart, true},
    {kIdStartPicture + 1, K::Picture, "", 4, 84, 58, 24, kBmpStart + 1, true},
    {kIdStartPicture + 2, K::Picture, "", 4, 84, 58, 24, kBmpStart + 2, true},
    {kIdStartPicture + 3, K::Picture, "", 4, 84, 58, 24, kBmpStart + 3, true},
    {0, K::Group, "Pass", 4, 114, 28, 26},
    {kIdPassCount, K::CentredText, "0", 7, 124, 22, 12},
    {0, K::Group, "Fail", 34, 114, 28, 26},
    {kIdFailCount, K::CentredText, "0", 37, 124, 22, 12},
    {kIdTestProgress, K::Progress, "", 66, 4, 8, 136, 0, true},
    {kIdMessageList, K::ReportList, "Message", 78, 4, 52, 136},
};

constexpr ControlTemplate kNoise[] = {
    {kIdTestStart, K::Button, "Start", 4, 4, 58, 16},
    {kIdTestCancel, K::Button, "Cancel", 4, 23, 58, 16},
    {kIdTestSave, K::Button, "Save", 4, 42, 58, 16},
    {kIdSelectFolder, K::Button, "Select Folder", 4, 61, 58, 16},
    {kIdTestProgress, K::Progress, "", 66, 4, 8, 73},
    {kIdPercentText, K::Text, "0%", 78, 4, 30, 10},
    {0, K::Group, "Noise Level", 4, 74, 134, 30},
    {0, K::Text, "Best", 23, 87, 24, 10},
    {0, K::Text, "Normal", 63, 87, 36, 10},
    {0, K::Text, "Noisy", 108, 87, 28, 10},
    // The test patterns' list shows its four entries whole; the drawing starts right of it.
    {0, K::Group, "Surrounding Criteria", 4, 106, 72, 54},
    {kIdLevelPicture, K::Picture, "", 22, 120, 36, 30, kBmpLevelGreat, true},
    {0, K::Group, "Test Pattern", 78, 106, 62, 54},
    {kIdPatternList, K::List, "", 80, 116, 58, 42},
    {kIdLevelLegend, K::Picture, "", 4, 162, 134, 60, kBmpLevelTable},
};

// The picture starts hidden with the pass image already set, so it should be given the right
// result before it is shown. The version frame and its text are two hidden controls and have to be
// shown together. The 0 before true fills the picture field, which comes ahead of the hidden flag.
constexpr ControlTemplate kFactoryBase[] = {
    {kIdReferenceCaution, K::Text,
     "Caution :\n1. Do not touch the touch panel while the environment reference is built.\n"
     "2. Keep chargers, lamps and other sources of electrical noise away from the panel.",
     8, 6, 300, 34},
    {0, K::Group, "Build Environment Reference", 8, 46, 300, 120},
    {kIdReferenceStart, K::Button, "Start", 18, 60, 70, 20},
    {kIdReferenceSaveLog, K::Button, "Save log", 98, 60, 70, 20},
    {kIdReferencePicture, K::Picture, "", 200, 56, 80, 30, kBmpReferencePass, true},
    {kIdReferenceResult, K::Text, "Result :", 18, 94, 284, 24},
    {kIdReferenceStatus, K::Text, "Status [Please Wait]", 18, 124, 284, 28},
    {kIdReferenceVersionGroup, K::Group, "Version", 318, 46, 60, 30, 0, true},
    {kIdReferenceVersion, K::Text, "", 324, 58, 48, 12, 0, true},
};

// Both buttons are hidden and share one 10 x 10 spot, so they would overlap if shown without being
// placed first.
constexpr ControlTemplate kBuild[] = {
    {kIdBuildYes, K::Button, "Yes", 0, 0, 10, 10, 0, true},
    {kIdBuildNo, K::Button, "No", 0, 0, 10, 10, 0, true},
};

// Each label and its field form a pair at a step of 29, with the field 11 below the label: 8 and
// 19, 37 and 48, and so on. The two buttons span 28 to 138, which centres them in the width of
// 166.
constexpr ControlTemplate kLog[] = {
    {0, K::Text, "Product Number", 8, 8, 120, 10},
    {kIdLogModel, K::Edit, "", 8, 19, 150, 13},
    {0, K::Text, "Batch Number 1", 8, 37, 120, 10},
    {kIdLogBatch1, K::Edit, "", 8, 48, 150, 13},
    {0, K::Text, "Batch Number 2", 8, 66, 120, 10},
    {kIdLogBatch2, K::Edit, "", 8, 77, 150, 13},
    {0, K::Text, "Date", 8, 95, 120, 10},
    {kIdLogDate, K::Edit, "", 8, 106, 150, 13},
    {kIdLogOk, K::Button, "&OK", 28, 128, 50, 15},
    {kIdLogCancel, K::Button, "&CANCEL", 88, 128, 50, 15},
};

// The panels are 483 x 223, slightly smaller than the 491 x 230 page. Only the log dialog has a
// caption.
constexpr DialogTemplate kTemplates[] = {
    {kDlgDiag, "", 491, 230, "Tahoma", 9, kDiag},
    {kDlgScan, "", 483, 223, "Tahoma", 9, kScan},
    {kDlgNoise, "", 483, 223, "Tahoma", 9, kNoise},
    {kDlgFactoryBase, "", 483, 223, "Tahoma", 9, kFactoryBase},
    {kDlgBuild, "", 200, 100, "Tahoma", 9, kBuild},
    {kDlgLog, "Log Dialog", 166, 150, "Tahoma", 9, kLog},
};
}  // namespace

std::span<const DialogTemplate> diagTemplates() {
    return kTemplates;
}

}  // namespace kv::res
