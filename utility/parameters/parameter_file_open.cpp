/*
 * Turns a remembered or freshly chosen file name into an open input stream. The folder is updated
 * only after the open has worked, so a failed attempt leaves it as it was.
 */
#include "parameters/parameter_file_open.h"

#include "kvplatform/files.h"

namespace kv::params {

FileDialogRequest parameterFileDialog(const ParameterFileLocation& where) {
    return {kParameterFilterName, kParameterFilterPattern, kParameterDefaultExtension,
            where.folder};
}

std::unique_ptr<std::istream> OpenParameterFile(bool ask, ParameterFileLocation& where,
                                                Prompts& prompts) {
    if (ask) {
        where.fileName.clear();
        const auto chosen = prompts.chooseOpenFile(parameterFileDialog(where));
        if (!chosen) return nullptr;
        where.fileName = *chosen;
    }
    if (where.fileName.empty()) return nullptr;
    auto file = platform::openInputFile(where.fileName);
    if (!file) return nullptr;
    // "a/b.kvp" gives the folder "a"; a bare "b.kvp" gives an empty one.
    const auto slash = where.fileName.rfind('/');
    where.folder = slash == std::string::npos ? std::string() : where.fileName.substr(0, slash);
    return file;
}

}  // namespace kv::params
