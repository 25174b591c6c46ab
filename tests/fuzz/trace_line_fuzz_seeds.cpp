// Writes the traces kept with the tests, a few lines each, into the folder given.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int n = 0;
    bool ok = true;
    for (const char* name : {"qtx_info.trace", "qtx_params_export.trace"}) {
        std::ifstream in(std::string(KV_RECORDED_TRACES) + "/" + name);
        std::string line, chunk;
        for (int i = 1; std::getline(in, line); ++i) {
            chunk += line + "\n";
            if (i % 8) continue;
            std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++));
            out << chunk;
            ok &= static_cast<bool>(out);
            chunk.clear();
            if (n >= 12) break;
        }
    }
    return ok && n > 0 ? 0 : 1;
}
