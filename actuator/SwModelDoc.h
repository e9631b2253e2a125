#pragma once
// The calls that output rules make on an open SolidWorks model document. The run
// uses the late-bound document; tests use a recorder.
#include <string>

class SwModelDoc {
public:
    virtual ~SwModelDoc() = default;
    virtual void ClearSelection2() = 0;
    // Extension.SelectByID2 with coordinates 0, no append, mark 0, no callout, option 0.
    virtual void SelectByID2(const std::wstring& name, const std::wstring& type) = 0;
    virtual void EditSuppress2() = 0;
    virtual void EditUnsuppress2() = 0;
    // The selected component: fully resolved, rigid, visible, feature-driving, in `config`,
    // kept in the bill of materials.
    virtual void CompConfigProperties4(const std::wstring& config) = 0;
    enum class DimensionSet { Done, NoDimension, ValueRefused };
    // Value of Parameter(fullName).
    virtual DimensionSet SetDimensionValue(const std::wstring& fullName, const std::wstring& value) = 0;
    virtual void DeleteCustomInfo2(const std::wstring& config, const std::wstring& field) = 0;
    // A text property (type 30).
    virtual void AddCustomInfo3(const std::wstring& config, const std::wstring& field, const std::wstring& value) = 0;
    virtual void SetCustomInfo2(const std::wstring& config, const std::wstring& field, const std::wstring& value) = 0;
    virtual void ShowConfiguration2(const std::wstring& config) = 0;
};
