#include "TuneTreeModel.h"

#include <QBrush>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaObject>
#include <QPalette>
#include <vector>

#include "TuneToolTip.h"

namespace marlquist {

TuneTreeModel::TuneTreeModel(TuneList& list, const ImageList& images, QObject* parent)
    : QAbstractItemModel(parent), list_(list), images_(images) {
    list_.addObserver(this);
}

TuneTreeModel::~TuneTreeModel() {
    list_.removeObserver(this);
}

Node* TuneTreeModel::nodeFor(const QModelIndex& index) {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex TuneTreeModel::indexFor(const Node* node) const {
    if (node == nullptr) {
        return {};
    }
    return createIndex(static_cast<int>(node->row()), 0, const_cast<Node*>(node));
}

QModelIndex TuneTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0 || parent.column() > 0) {
        return {};
    }
    Node* child = list_.child(nodeFor(parent), static_cast<std::size_t>(row));
    return child != nullptr ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex TuneTreeModel::parent(const QModelIndex& child) const {
    const Node* node = nodeFor(child);
    return node != nullptr ? indexFor(node->parent()) : QModelIndex();
}

int TuneTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) {
        return 0;
    }
    return static_cast<int>(list_.childCount(nodeFor(parent)));
}

int TuneTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool TuneTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant TuneTreeModel::data(const QModelIndex& index, int role) const {
    const Node* node = nodeFor(index);
    if (node == nullptr) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            // Captions are file names, bytes as the file system gave them; shown as UTF-8.
            return QString::fromUtf8(node->caption());
        case Qt::DecorationRole:
            return images_.icon(node->imageIndex(), node->selectedIndex());
        case Qt::ForegroundRole:
            if (node->isTune() && isGreyed(infoFor(node, TuneInfoDepth::Header))) {
                return QBrush(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
            }
            return {};
        case Qt::ToolTipRole:
            if (node->isTune()) {
                return TuneToolTipText(infoFor(node, TuneInfoDepth::HeaderAndTag));
            }
            return {};
        default:
            return {};
    }
}

bool TuneTreeModel::isGreyed(const TuneInfo& info) {
    // A file that cannot be read is greyed too: it may come back before the build, but the
    // tool tip already says it cannot be read, and a black row would say the opposite.
    return !info.playable();
}

const TuneInfo& TuneTreeModel::infoFor(const Node* node, TuneInfoDepth depth) const {
    auto found = infos_.find(node);
    if (found == infos_.end()) {
        found = infos_.emplace(node, ReadTuneInfo(*node->data(), depth)).first;
    } else if (depth == TuneInfoDepth::HeaderAndTag && !found->second.tagsRead) {
        TuneInfo fresh = ReadTuneInfo(*node->data(), depth);
        TuneInfo& known = found->second;
        known.tags = std::move(fresh.tags);
        known.tagsRead = true;
        // A file gone or spoilt since its row was first shown: the row turns grey now that
        // the tool tip says so. What its header said while it could be read stays shown.
        if (known.playable() && !fresh.playable()) {
            known.problem = std::move(fresh.problem);
            known.unreadable = fresh.unreadable;
            // Queued: views ask for tool tips and paint from within their own event handling.
            QMetaObject::invokeMethod(
                const_cast<TuneTreeModel*>(this),
                [this, row = QPersistentModelIndex(indexFor(node))] {
                    if (row.isValid()) {
                        emit const_cast<TuneTreeModel*>(this)->dataChanged(
                            row, row, {Qt::ForegroundRole, Qt::ToolTipRole});
                    }
                },
                Qt::QueuedConnection);
        }
    }
    return found->second;
}

void TuneTreeModel::forgetInfo(const Node* node) {
    std::vector<const Node*> pending{node};
    while (!pending.empty() && !infos_.empty()) {
        const Node* next = pending.back();
        pending.pop_back();
        if (next->isTune()) {
            infos_.erase(next);
        }
        for (std::size_t row = 0; row < next->childCount(); ++row) {
            pending.push_back(next->child(row));
        }
    }
}

Qt::ItemFlags TuneTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!nodeFor(index)->isTune()) {
        return f;
    }
    return f | Qt::ItemNeverHasChildren;
}

void TuneTreeModel::beginInsert(Node* parent, std::size_t first, std::size_t last) {
    beginInsertRows(indexFor(parent), static_cast<int>(first), static_cast<int>(last));
}

void TuneTreeModel::endInsert() {
    endInsertRows();
}

void TuneTreeModel::beginRemove(Node* parent, std::size_t first, std::size_t last) {
    // A node made later may take the address of one removed now.
    for (std::size_t row = first; row <= last && !infos_.empty(); ++row) {
        if (const Node* node = list_.child(parent, row)) {
            forgetInfo(node);
        }
    }
    beginRemoveRows(indexFor(parent), static_cast<int>(first), static_cast<int>(last));
}

void TuneTreeModel::endRemove() {
    endRemoveRows();
}

void TuneTreeModel::beginMove(Node* parent, std::size_t row, std::size_t destRow) {
    const QModelIndex p = indexFor(parent);
    moveStarted_ = beginMoveRows(p, static_cast<int>(row), static_cast<int>(row), p,
                                 static_cast<int>(destRow));
}

void TuneTreeModel::endMove() {
    if (moveStarted_) {
        moveStarted_ = false;
        endMoveRows();
    }
}

void TuneTreeModel::beginSortRoot() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Nodes keep their identity through the sort; only the rows of root-level nodes change.
    sortedFrom_ = persistentIndexList();
    sortedNodes_.clear();
    sortedNodes_.reserve(sortedFrom_.size());
    for (const QModelIndex& index : sortedFrom_) {
        sortedNodes_.append(nodeFor(index));
    }
}

void TuneTreeModel::endSortRoot() {
    QModelIndexList to;
    to.reserve(sortedFrom_.size());
    for (int i = 0; i < sortedFrom_.size(); ++i) {
        const Node* node = sortedNodes_[i];
        to.append(node != nullptr
                      ? createIndex(static_cast<int>(node->row()), sortedFrom_[i].column(), node)
                      : QModelIndex());
    }
    changePersistentIndexList(sortedFrom_, to);
    sortedFrom_.clear();
    sortedNodes_.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TuneTreeModel::beginClear() {
    beginResetModel();
    infos_.clear();
}

void TuneTreeModel::endClear() {
    endResetModel();
}

}  // namespace marlquist
