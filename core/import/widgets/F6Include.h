#pragma once
// "CTRL-F6 Include File": turns a report text file into the import file
// "rep.lll", lists the exchange names of its headers that the exchange list
// lacks and lets the operator add them, and starts the import. The import
// itself runs from the idle feed while the window stays open.

#include "core/import/ReportImport.h"

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kestova {

class ClassificationTables;
class ViewerSettingsFile;

class TF6_Form : public QDialog, public ImportWindowLink, private ReformatProgress {
    Q_OBJECT

public:
    // updateExchangeNames refreshes the multi-port window's names; the caller
    // passes an empty function when that window does not exist.
    TF6_Form(TReportImport& import, ClassificationTables& tables, ViewerSettingsFile& settings,
             std::string dataDir, std::function<void()> updateExchangeNames = {}, QWidget* parent = nullptr);
    ~TF6_Form() override;

    // The file choice; the default is a file dialog that starts in startDir.
    // An empty result means nothing was chosen.
    std::function<std::string(const std::string& startDir)> ChooseFile;

    // ImportWindowLink
    void CancelImport() override { BitBtn1Click(); }
    void ShowReportsDone(uint32_t count) override;

    void Button1Click();
    void Rep_lllClick();
    bool CheckRep_lll(const std::string& fileName);
    void ListBox1Click();
    void ComboBox1Change();
    void Button2Click();
    void Button4Click();
    void ProceedButton1Click();
    void BitBtn1Click();

    QPushButton* Button1 = nullptr;
    QPushButton* Rep_lll = nullptr;
    QLabel* NbrRepsFound1 = nullptr;
    QLabel* NbrRepsDone1 = nullptr;
    QLabel* Label1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* NameToBeAdded1 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* ProceedButton1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // ReformatProgress
    void HeaderFound(uint32_t count) override;
    void MissingExchange(const std::string& name) override;
    void ProcessMessages() override;

    void FormCreate();
    void SetBusyCursor(bool busy);

    TReportImport& import_;
    ClassificationTables& tables_;
    ViewerSettingsFile& settings_;
    std::string dataDir_;
    std::function<void()> updateExchangeNames_;
};

} // namespace kestova
