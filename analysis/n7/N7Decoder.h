#pragma once
// No. 7 (ISUP) trace expansion: walks the lines of a trace report, collects
// the octets of every recorded message and inserts its decoded text after the
// line that ended it. GUI-free: the view hands in a snapshot of its lines and
// shows what comes back; nothing is stored.

#include "analysis/n7/N7FieldTables.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

// One description file being walked, read from the start.
class N7DescFile {
public:
    explicit N7DescFile(std::shared_ptr<const std::string> data) : data_(std::move(data)) {}
    bool Get(char& c)
    {
        if (pos_ >= data_->size())
            return false;
        c = (*data_)[pos_++];
        return true;
    }
    // Gives back the character Get read last.
    void Unget()
    {
        if (pos_ > 0)
            --pos_;
    }

private:
    std::shared_ptr<const std::string> data_;
    std::size_t pos_ = 0;
};

enum class N7CodeTable { Ssf, Si };

class N7Decoder {
public:
    static constexpr int TraceRrn = 121;

    // Called after every output line so the window can process its pending
    // events; the output never depends on it.
    void SetPendingEventsHook(std::function<void()> hook) { pendingEvents_ = std::move(hook); }
    // Keeps every description file in memory for the length of one
    // expansion instead of reading it at every lookup.
    void SetFileCache(bool on) { cacheOn_ = on; cache_.clear(); }

    // The expanded lines, or nothing when the report is no trace report or
    // an expansion is already running (the view then stays as it is).
    std::optional<std::vector<std::string>> ExpandN7Report(int Rrn, std::vector<std::string> ViewLines,
                                                           const std::string& DataDir, bool NewType);

    // Output and lookups.
    void AddDecodedLine(const std::string& Text);
    bool LookupCodeText(std::string& Result, char Key, N7CodeTable Table);
    bool LookupMessageTypeText(std::string& Result, std::string_view Key);
    void LookupParamValue(int N);
    void LookupParamValueOld(int N, N7DescFile& File);

    // Message decoding.
    void DecodeN7Message();
    static int ClassifyMessageType(std::string_view Code);
    void DecodeIsupMessage(std::string_view Code);
    void DecodeOptionalParameter(std::string_view Code, int L, int P);
    // A parameter by its code; MessageType only matters for range and status.
    void DecodeParameter(std::string_view Code, int L, int P, std::string_view MessageType = {});

    // Shared state of the decoder.
    std::string N7Folder;
    std::string N7HexText;
    std::vector<std::string> N7Lines;
    std::string DecodedLine;
    N7DescFile* DescFile = nullptr;
    char DescChar = 0;
    int32_t ParamValue = 0;
    bool NoValuePrefix = false;

    // State of the expansion.
    bool NewN7Type = true;
    uint8_t N7LineState = 0;
    bool HeaderPending = false;
    std::string MessageName;
    uint16_t Dpc = 0, Opc = 0, Sls = 0, Cic = 0, PcmId = 0, Channel = 0;
    std::string SsfText, SiText, MessageTypeText;
    bool TextFound = false;

private:
    bool LookupTableText(std::string& Result, std::string_view Key, std::string_view File);
    int32_t ScanValueLines(int N, N7DescFile& file, std::string& text);
    void StepLine(const std::string& line);
    void DecodeHeaderAndBody();
    std::optional<N7DescFile> OpenDescFile(std::string_view name);
    bool ReadDescChar(N7DescFile& file);
    std::string ReadDescLine(N7DescFile& file);
    void AddEmptyLine();
    void AddTitle(std::string_view title, bool underline, char mark = '-');
    void AddIfAny();

    // Positions are 1-based in N7HexText; reading past its end throws.
    char CharAt(int pos) const;
    int HexAt(int pos) const;
    int OctetAt(int pos) const;
    int ParamOctet(int index, int P) const { return OctetAt(P + 2 * index); }
    void RequireText(int lastPos) const;

    // lastField 0: every field of the table.
    void WalkFields(const n7::ParamTable& table, int L, int P, std::string_view messageType, int lastField = 0);
    // True when the walk ends after this field.
    bool FieldAction(const n7::ParamTable& table, const n7::Field& field, int L, int P, int v, int& oddEven,
                     std::string_view messageType);
    std::string AddressDigits(n7::DigitKind kind, int start, int L, int P, int oddEven) const;
    void DecodeUserServiceInformation(int L, int P);
    void DecodeUserToUserInformation(int L, int P);
    void DecodeUserToUserIndicators(int L, int P);
    void DecodeAccessTransport(int L, int P);
    void DecodeHighLayerCompatibility(int L, int P);
    void DecodeMandatoryVariable(int pointerPos, std::string_view code, std::string_view messageType = {});
    bool StrictOptionalPointer(int pointerPos);
    void WalkOptionalPart(int S);

    std::function<void()> pendingEvents_;
    // Set while an expansion runs: the events it lets run may ask for another.
    bool expanding_ = false;
    bool cacheOn_ = false;
    std::map<std::string, std::shared_ptr<const std::string>> cache_;
};

} // namespace kestova
