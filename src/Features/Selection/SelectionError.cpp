#include "Features/Selection/SelectionError.h"

namespace {

QString descriptionOf(SelectionError::Kind kind) {
    switch (kind) {
    case SelectionError::Kind::accessibilityPermissionRequired:
        return QStringLiteral("需要辅助功能权限才能读取或替换其他应用中的选中文字。");
    case SelectionError::Kind::noSelection:
        return QStringLiteral("没有读取到选中的文字，请先选中文字后再试。");
    case SelectionError::Kind::replaceUnsupported:
        return QStringLiteral("当前桌面不支持“替换为译文”：它不允许应用向其他窗口发送按键。");
    }
    return {};
}

} // namespace

SelectionError::SelectionError(Kind kind)
    : ZeltoError(descriptionOf(kind))
    , m_kind(kind) {
}
