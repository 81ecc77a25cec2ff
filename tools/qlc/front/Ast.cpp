#include "tools/qlc/front/Ast.h"

namespace qlc {

namespace {

constexpr std::string_view kNodeNames[] = {
#define QLC_AST_NODE(Class, Base) #Class,
#include "tools/qlc/front/AstNodes.def"
};

constexpr NodeCategory kNodeCategories[] = {
#define QLC_AST_NODE(Class, Base) NodeCategory::Base,
#include "tools/qlc/front/AstNodes.def"
};

constexpr std::string_view kUnaryText[] = {
#define QLC_X(op, text) text,
    QLC_UNARY_OPS(QLC_X)
#undef QLC_X
};

constexpr std::string_view kBinaryText[] = {
#define QLC_X(op, text) text,
    QLC_BINARY_OPS(QLC_X)
#undef QLC_X
};

} // namespace

std::string_view nodeKindName(NodeKind kind) {
    return kNodeNames[size_t(kind)];
}
NodeCategory nodeCategory(NodeKind kind) {
    return kNodeCategories[size_t(kind)];
}
std::string_view unaryOpText(UnaryOp op) {
    return kUnaryText[size_t(op)];
}
std::string_view binaryOpText(BinaryOp op) {
    return kBinaryText[size_t(op)];
}

} // namespace qlc
