#pragma once
// The file manager's working database: one keyed SQLite file in the temporary folder with the
// component list of the active assembly (AsmFiles), the grouped list (BomAsmFiles), the fetch's
// options (BvsOptions) and the format version. A summary file (.bvs) is a copy of it, so this
// is the one definition of that format. Also the rules of the grid's fields over AsmFiles.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace db {
class Connection;
}

// One custom property of the file manager's list, as PropColumnsJson holds it.
struct PropColumn {
    std::wstring id;         // "id_3": names the expression column; id + "_VAL" the value column
    std::wstring keyName;    // the grid's caption
    std::wstring customName; // the SolidWorks custom property
};

// The elements of a property list ("[{"id":"id_3","KeyName":...,"CustomName":...}]"). The ids
// become column names, so anything but "id_" and digits is refused (BrevError).
std::vector<PropColumn> ParsePropColumns(const std::wstring& json);

// The indexes of AsmFiles (name, column); the merge looks rows up by disk file name and path.
struct TableIndex {
    const wchar_t* name;
    const wchar_t* column;
};
const std::vector<TableIndex>& AsmFilesIndexes();

// Creates the tables, their indexes and the Version row in an open, empty database, in one
// transaction. Errors reach the caller.
void CreateWorkDbSchema(db::Connection& c, const std::vector<PropColumn>& props);
// A new working database: a fresh temporary file "~bvxdraw" of this program's own, opened with
// the key on `c`, with the schema. Returns the file's path.
std::wstring CreateWorkDB(db::Connection& c, const std::vector<PropColumn>& props, const std::wstring& key);

// The grid's fields over AsmFiles, in the grid's order.
struct WorkField {
    enum Kind { Integer, Text };
    enum Role { Plain, FileType, HaveDrw, RecordId, FileName, Expression, Value, Count, FullPath, Config };
    std::wstring name;
    std::wstring caption;
    Kind kind = Text;
    Role role = Plain;
    bool readOnly = true;
    int width = 100;
    bool hidden = false;
    bool titleButton = false;
};
std::vector<WorkField> WorkGridFields(const std::vector<PropColumn>& props);

// The pick list of the property columns: caption, " -=>" and the link pattern.
const std::vector<std::wstring>& PickListItems();
// What a text entered in a property column stores: with "-=>" at the second character or later,
// the text after it with the pattern's "%s%s" replaced by the disk file name and the file's
// extension, literally (no other character of the text has any meaning); otherwise the text.
std::wstring PickListValue(const std::wstring& entered, const std::wstring& fileName, const std::wstring& extension);

// A property value in double quotes refers to something only SolidWorks resolves (a mass
// property, another document's property): "SW-Material@Part1.SLDPRT".
bool IsPropertyReference(const std::wstring& value);

// The field events of the grid, on the row with this id.
// A property expression column: the entered text through PickListValue. Plain text is also the
// resolved value (the _VAL column); a reference leaves that as last read. The rows of the same
// file and configuration in BomAsmFiles take the same.
void SetPropertyText(db::Connection& c, int64_t rowId, const std::wstring& field, const std::wstring& entered);
// The disk file name: every row of the same file (several configurations) takes the new name.
// Returns the number of rows that carry it.
int SetFileNameText(db::Connection& c, int64_t rowId, const std::wstring& name);

// The cells of AsmFiles the user edits (filepath, then each property's expression) by row id,
// as they stand at one moment: after a fetch, after a save-back.
using EditableCells = std::map<int64_t, std::vector<std::wstring>>;
EditableCells ReadEditableCells(db::Connection& c, const std::vector<PropColumn>& props);
struct ChangedCell {
    int64_t id;
    std::wstring fileName; // the row's disk file name now
    std::wstring field;    // "filepath" or a property's id
    std::wstring text;     // the cell's text now
};
// The cells, in id order, whose text differs from `before` (rows deleted since are left out).
std::vector<ChangedCell> ChangedCells(db::Connection& c, const std::vector<PropColumn>& props,
                                      const EditableCells& before);

// The drawings of the working table for the drawing tools: for each row with a drawing, in id
// order, the model's path with the extension ".slddrw", each followed by CR LF.
std::wstring DrawingList(db::Connection& c);
