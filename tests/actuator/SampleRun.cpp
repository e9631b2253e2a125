/*
 * Prepares the models for a run of the sample and holds what the run is compared with. A test
 * fills a folder through MakeTestModels, lets the run work on it, then sets LogLines of the output
 * folder against SampleLog and the files found there against kOutputs. The expected texts are
 * fixed for L = 250 and depend otherwise on the model folder and the output lines passed in.
 */
#include "SampleRun.h"

#include <regex>

#include "SwStubSupport.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace sample {

void MakeTestModels(const std::wstring& dir) { MakeModels(swtest::StubExe(), swtest::FixtureModels(), dir); }

// Cuts the log at each CR LF and replaces the lines that change from run to run, which makes two
// runs comparable.
std::vector<std::wstring> LogLines(const std::wstring& outDir) {
    std::wstring text = AnsiToWide(ReadFileBytes(IncludeTrailingBackslash(outDir) + L"output.log"));
    std::vector<std::wstring> lines;
    // The hour may have one or two digits. Being static, the pattern is compiled on the first call
    // and then reused.
    static const std::wregex dateTime(LR"(\d{4}-\d{2}-\d{2} \d{1,2}:\d{2}:\d{2})");
    size_t start = 0, at;
    while ((at = text.find(L"\r\n", start)) != std::wstring::npos) {
        std::wstring line = text.substr(start, at - start);
        lines.push_back(std::regex_match(line, dateTime) ? L"<date time>" : line);
        start = at + 2;
    }
    // After the loop, start is the end of the last complete line; anything beyond it is an
    // unfinished line and is marked as such.
    if (start != text.size()) lines.push_back(L"<unterminated>" + text.substr(start));
    return lines;
}

// The lines of the sample's run, models in m.
std::vector<std::wstring> SampleLog(const std::wstring& m, const std::vector<std::wstring>& outputLines) {
    // Paths are built from m, which has to be given without a trailing backslash because each line
    // adds its own. The lone corrected name belongs to Bolt, whose formula yields an empty one.
    std::vector<std::wstring> lines = {
        L"━━━ Brevanto 执行开始━━━",
        L"<date time>",
        L"当前目录：" + m,
        L"项目文件：" + m + L"\\Frame.sldasm",
        std::wstring(29, L'━'),
        L"┍━当前文件：" + m + L"\\Bracket.sldasm",
        L"┝━新文件名：Bracket250",
        L"┝━完整新文件名：" + m + L"\\Bracket250.sldasm",
        L"┝━处理工程图",
        L"┝━工程图处理完毕！",
        L"┝━打开文件：" + m + L"\\Bracket250.sldasm",
        L"┝━保存文件",
        L"┝━关闭文件",
        L"┕━下一文件",
        L"┍━当前文件：" + m + L"\\Bolt.sldprt",
        L"┝━新文件名：",
        L"┝■更正新文件名为：Rename Bolt",
        L"┝━完整新文件名：" + m + L"\\Rename Bolt.sldprt",
        L"┝━处理工程图",
        L"┝━工程图处理完毕！",
        L"┕━下一文件",
        L"┍━当前文件：" + m + L"\\Block.sldprt",
        L"┝━新文件名：Block250",
        L"┝━完整新文件名：" + m + L"\\Block250.sldprt",
        L"┝━处理工程图",
        L"┝━当前工程图：" + m + L"\\Block.slddrw",
        L"┝━默认名新工程图：" + m + L"\\Block250.slddrw",
        L"┝━当前工程图：" + m + L"\\Block detail.slddrw",
        L"┝━不同名新工程图：" + m + L"\\Block250 Block detail.slddrw",
        L"┝━工程图处理完毕！",
        L"┝━打开文件：" + m + L"\\Block250.sldprt",
        L"┝━切换配置为：Long",
        L"┝━改变属性：材料",
        L"┝━改变为：{\"config\":\"\",\"configs\":{},\"delconfig\":\"\",\"FieldValue\":\"Steel\"}",
        L"┝━改变属性：Length",
        L"┝━改变为：{\"config\":\"\",\"configs\":{\"Default\":250,\"Long\":310},\"delconfig\":\"\",\"FieldValue\":\"\"}",
        L"┝━D1@Sketch1",
        L"┝━改变尺寸：D1@Sketch1@Block250.sldprt",
        L"┝━改变为：250",
        L"┝━Fillet1",
        L"┝━Holes<f>",
        L"┝━保存文件",
        L"┝━关闭文件",
        L"┕━下一文件",
        L"┍━当前文件：" + m + L"\\Frame.sldasm",
        L"┝━新文件名：Frame250",
        L"┝━完整新文件名：" + m + L"\\Frame250.sldasm",
        L"┝━处理工程图",
        L"┝━当前工程图：" + m + L"\\Frame.slddrw",
        L"┝━默认名新工程图：" + m + L"\\Frame250.slddrw",
        L"┝━工程图处理完毕！",
        L"┝━打开文件：" + m + L"\\Frame250.sldasm",
        L"┝━切换配置为：Light",
        L"┝━改变属性：Code",
        L"┝━改变为：{\"config\":\"Light\",\"configs\":{},\"delconfig\":\"\",\"FieldValue\":\"FR-250L\"}",
        L"┝━Block<2>",
        L"┝━Block<1>",
        L"┝━Bolt<1>",
        L"┝━LocalLPattern1<a>",
        L"┝━D1@Distance1",
        L"┝━改变尺寸：D1@Distance1@Frame250.sldasm",
        L"┝━改变为：25",
        L"┝━保存文件",
        L"┝━关闭文件",
        L"┕━下一文件",
        L"┍━输出文件",
    };
    // The caller's lines keep their order; with the default empty list the section's first and
    // last lines follow each other directly.
    lines.insert(lines.end(), outputLines.begin(), outputLines.end());
    lines.insert(lines.end(), {L"┕━输出文件完毕", L"<date time>", L"━━━执行结束━━━"});
    return lines;
}

// Bare names, to be looked up in the output folder; Block's second drawing keeps its old name
// behind the new model name.
const std::vector<std::wstring> kOutputs = {L"Bracket250.sldasm",   L"Rename Bolt.sldprt",
                                   L"Block250.sldprt",     L"Block250.slddrw",
                                   L"Block250 Block detail.slddrw", L"Frame250.sldasm",
                                   L"Frame250.slddrw"};


} // namespace sample
