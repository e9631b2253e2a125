#pragma once
// The options dialog of drawout: where the output goes and which formats; "确定" stores
// the choices (even when it then refuses) and starts the export.
#include "Containers.h"
#include "ExportDrawRun.h"
#include "Form.h"
#include "StdControls.h"

class TExportDrawFrm;

class TExportDrawConfigFrm : public ui::Form {
public:
    explicit TExportDrawConfigFrm(TExportDrawFrm& list);

    void ReadConvertOption();
    void WriteConvertOption();
    ConvertOptions Options() const;

    ui::GroupBox GroupBox1;
    ui::RadioButton rbOldDir;
    ui::RadioButton rbNewDir;
    ui::Edit exportPath;
    ui::Button btnSelectNewDir;
    ui::GroupBox GroupBox2;
    ui::CheckBox chkpdf;
    ui::CheckBox chkdwg;
    ui::CheckBox chkdxf;
    ui::Button btnConvertDraw;
    ui::Button btnCancle2;

    void btnConvertDrawClick();
    void btnCancle2Click();
    void btnSelectNewDirClick();
    void rbNewDirClick();

private:
    TExportDrawFrm& list_;
};
