// Writes a few settings files as the fuzz target's starting points.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    const char* seeds[] = {
        "[Option]\nAbnMsg=1\nChildIdx=3\nCSVPath=/tmp\n",
        "; comment\n[option]\r\n  key with blanks = \"quoted value\"\r\n[Other]\nx=\n",
        "[Korvanta QTX Diagnostic Config]\nEnable Auto Save Result=1\nAuto Retest Count=2\n",
    };
    int n = 0;
    for (const char* s : seeds) std::ofstream(dir + "/seed" + std::to_string(n++)) << s;
    return 0;
}
