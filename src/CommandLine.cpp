#include "CommandLine.h"

namespace {

const QString runOption = QStringLiteral("--run");

// Every action's name with its title, one a line.
QString actionList() {
    QString text = QStringLiteral("动作：\n");
    for (const ZeShortcut shortcut : ZeShortcuts::allCases()) {
        text += QStringLiteral("  %1%2\n")
                    .arg(ZeShortcuts::caseName(shortcut), -26)
                    .arg(ZeShortcuts::title(shortcut));
    }
    return text;
}

CommandLine::Request invalid(const QString& problem) {
    CommandLine::Request request;
    request.kind = CommandLine::Request::Kind::invalid;
    request.text = problem + QStringLiteral("\n\n") + actionList();
    return request;
}

} // namespace

namespace CommandLine {

QString helpText() {
    return QStringLiteral(
               "用法：zelto [--run 动作]\n"
               "\n"
               "  --run 动作  让正在运行的 Zelto 执行这个动作，与按下它的全局快捷键相同；\n"
               "              没有 Zelto 在运行时先启动它。桌面不提供全局快捷键时，\n"
               "              可在桌面的键盘设置中把它绑定为自定义快捷键。\n"
               "  --help      显示这段说明。\n"
               "\n") +
           actionList();
}

Request parse(const QStringList& arguments) {
    Request request;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            request.kind = Request::Kind::help;
            request.text = helpText();
            return request;
        }
        QString name;
        if (argument == runOption) {
            if (index + 1 >= arguments.size()) {
                return invalid(QStringLiteral("--run 后面需要一个动作名称。"));
            }
            name = arguments.at(++index);
        } else if (argument.startsWith(runOption + QLatin1Char('='))) {
            name = argument.mid(runOption.size() + 1);
        } else {
            continue;
        }
        const std::optional<ZeShortcut> shortcut = ZeShortcuts::fromCaseName(name);
        if (!shortcut) {
            return invalid(QStringLiteral("没有叫“%1”的动作。").arg(name));
        }
        request.kind = Request::Kind::run;
        request.shortcut = shortcut;
    }
    return request;
}

} // namespace CommandLine
