#pragma once
// The import framing and the main window as the import sees them: records
// every character fed and every call.

#include "core/import/ReportImport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestova::test {

class RecordingImportHost : public ImportHost {
public:
    std::string fed;
    std::vector<uint32_t> reportsFed;
    int noted = 0;
    bool reportWaiting = false;
    int portLines = 0;
    bool halvik = false;
    int silenceArmed = 0;
    int windowsOpened = 0;
    int stepsBack = 0;

    bool CommunicateFile(char c) override
    {
        fed.push_back(c);
        return true;
    }
    bool FileReportWaiting() const override { return reportWaiting; }
    int PortLinesWaiting() const override { return portLines; }
    void NoteLinkChar(unsigned char) override { ++noted; }
    void ReportFed(uint32_t count) override { reportsFed.push_back(count); }
    bool Halvik() const override { return halvik; }
    void ArmHalvikSilence() override { ++silenceArmed; }
    void OpenImportWindow() override { ++windowsOpened; }
    void F8prior2Click() override { ++stepsBack; }
};

} // namespace kestova::test
