/*
 * Shows the open project as a tree and carries out the user's commands on the selected file.
 * RefreshProject is the centre: it rebuilds the node list from the project and then the Qt model
 * from that list, and each item carries its node's key as the link back. Commands read the
 * selected key, let the project window's helper functions do the work on the project, and then
 * refresh and select a node again, since a rebuild loses the selection. Drags within the tree
 * carry only such a key, and a drop goes through the same refresh. Expanded branches are
 * remembered apart from the model, so they survive each rebuild.
 */
#include "frmProject.h"

#include <QFont>
#include <QHeaderView>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QResizeEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <map>

#include "ProjectCommands.h"
#include "ProjectFileCommands.h"
#include "RenameCopy.h"
#include "datafiles/DataFileCodes.h"
#include "shared/PromptOptions.h"
#include "shared/ViewOptions.h"
#include "SnapshotCommand.h"
#include "TreeDrop.h"
#include "experiment/Project.h"
#include "platform/ErrorReport.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowLife.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/qt/Pictures.h"
#include "run/StartDialog.h"
#include "shared/FrameServices.h"
#include "shared/FileHeads.h"
#include "shared/Folders.h"
#include "shared/ProjectEntries.h"
#include "shared/TextHelpers.h"
#include "shared/MainFrame.h"
#include "shared/RunningExperiments.h"
#include "shared/WindowRegistry.h"
#include "WindowTree.h"

namespace {

// The role holding the node's key, by which a view index is traced back to its entry in nodes_.
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kPictureRole = Qt::UserRole + 3;
// How often the size of a file being recorded is read again.
constexpr int kRecordingSizeMs = 3000;
constexpr int kImageRole = Qt::UserRole + 2;

// Converts twips to pixels at 15 to the pixel, the ratio at 96 dpi, dropping any fraction: 10890
// gives 726 and 60 gives 4.
int Px(double twips) { return static_cast<int>(twips / 15); }

// The icon-theme name of a node's picture by its image key; a file of the
// Other Files branch (a CSV export, notes) shows the picture of its own
// kind of file, the branch itself a folder.
std::string NodePictureName(const projectwindow::TreeNode& n) {
  // A starts-with test on the key. The type is judged by the extension alone, so the file is not
  // read, and the trailing comment is trimmed first so that the extension ends the name.
  if (n.key.rfind("otheritem", 0) == 0) {
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QString::fromStdString(TrimOffComment(n.text)), QMimeDatabase::MatchExtension);
    // The specific icon is tried before the generic one, and the plain text icon stands in when
    // the theme has neither.
    for (const QString& name : {type.iconName(), type.genericIconName()})
      if (QIcon::hasThemeIcon(name)) return name.toStdString();
    return "text-x-generic";
  }
  static const std::map<std::string, std::string> names = {
      {"project", "folder-documents"}, {"experiment", "applications-science"}, {"edit", "document-edit"},
      {"schedule", "x-office-calendar"}, {"data", "x-office-spreadsheet"}, {"graph", "x-office-drawing"},
      {"report", "text-x-generic"}, {"other", "folder"}};
  auto it = names.find(n.image);
  // An image key outside the table gets the plain text icon.
  return it == names.end() ? "text-x-generic" : it->second;
}

// The project tree with Qt's drag and drop: nodes under a branch are
// dragged; a drop is handed to the window, which applies its rules and
// rebuilds the tree (Qt never moves a node itself). Files from other
// programs arrive as a URI list.
class ProjectTreeView : public QTreeView {
 public:
  explicit ProjectTreeView(frmProject& owner) : QTreeView(&owner), owner_(owner) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    viewport()->setAcceptDrops(true);
  }

 protected:
  // Replaces Qt's own drag, which would pack up the rows and could remove them after a move. Only
  // the node's key travels, so the drop looks the node up again in the current list.
  void startDrag(Qt::DropActions) override {
    const std::string key = owner_.SelectedKey();
    if (!projectwindow::CanDrag(owner_.Nodes(), key)) return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(kMime, QByteArray::fromStdString(key));
    drag->setMimeData(mime);
    // exec returns when the drag is over, and a drop on this tree has rebuilt the nodes and the
    // model by then. No node or index from before may be used after it.
    drag->exec(Qt::MoveAction);
  }
  // Only the kind of data is judged on entry; whether the node under the pointer takes it is
  // decided on each move.
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasFormat(kMime) || e->mimeData()->hasUrls())
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    // Files from other programs are welcome anywhere over the tree, because their drop ignores the
    // target. Data that also carries the tree's own format is treated as a node.
    if (e->mimeData()->hasUrls() && !e->mimeData()->hasFormat(kMime)) {
      e->acceptProposedAction();
      return;
    }
    const std::string target = KeyAt(e->position().toPoint());
    if (projectwindow::AcceptsDrop(owner_.Nodes(), target))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dropEvent(QDropEvent* e) override {
    const QMimeData* m = e->mimeData();
    if (m->hasFormat(kMime)) {
      // The keys are copied into strings, so they stay valid when the refresh replaces the nodes.
      const std::string dragged = m->data(kMime).toStdString();
      const std::string target = KeyAt(e->position().toPoint());
      e->acceptProposedAction();
      platform::Guard("frmProject", "TreeView_DragDrop", [&] {
        if (projectwindow::ApplyDrop(platform::ui(), owner_.Nodes(), dragged, target, owner_.OpenProject(), GetFileID))
          owner_.RefreshProject();
      });
      return;
    }
    std::vector<std::string> files;
    for (const QUrl& u : m->urls())
      if (u.isLocalFile()) files.push_back(u.toLocalFile().toStdString());
    e->acceptProposedAction();
    // The program the files came from still has the focus, so the main window is brought forward.
    if (QWidget* frame = platform::FrameWindow()) frame->activateWindow();
    projectwindow::AddDroppedFiles(files, owner_.OpenProject());
    owner_.RefreshProject();
  }

 private:
  static constexpr const char* kMime = "application/x-galvora-project-node";
  // Gives an empty key over blank space. The point has to be in viewport coordinates, as indexAt
  // expects and the drag events deliver.
  std::string KeyAt(const QPoint& p) const {
    const QModelIndex i = indexAt(p);
    return i.isValid() ? i.data(kKeyRole).toString().toStdString() : std::string{};
  }
  frmProject& owner_;
};

}  // namespace

// The model, the view settings and the signal connections come first, since the closing
// RefreshProject fills the model and its expansions already fire the connected signals.
frmProject::frmProject(const ProjectWindowsContext& cx, QWidget* parent) : QWidget(parent), cx_(cx) {
  setObjectName("frmProject");
  setWindowTitle("Project Viewer");
  setProperty("HelpContextID", 1);
  resize(Px(10890), Px(5655));
  TreeView = new ProjectTreeView(*this);
  TreeView->setObjectName("TreeView");
  TreeView->setHeaderHidden(true);
  // Long entries scroll sideways rather than end in "...".
  TreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  TreeView->header()->setStretchLastSection(false);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  TreeView->setGeometry(Px(60), Px(60), Px(8955), Px(4695));
  model_ = new QStandardItemModel(this);
  TreeView->setModel(model_);
  // The tree's picture and font size follow TreeImageSize once, at load.
  platform::ApplyTreeSize(*TreeView, cx_.view.TreeImageSize);
  // Branches are remembered by their entries, not by the text shown.
  auto nodeText = [this](const QModelIndex& i) {
    // The item shows a text made by ShownNodeText, which need not equal the entry, so the entry is
    // looked up by key; the shown text serves only when no node has that key.
    const projectwindow::TreeNode* n = projectwindow::FindNode(nodes_, i.data(kKeyRole).toString().toStdString());
    return n ? n->text : i.data(Qt::DisplayRole).toString().toStdString();
  };
  connect(TreeView, &QTreeView::expanded, this, [this, nodeText](const QModelIndex& i) { memory_.Expanded(nodeText(i)); });
  connect(TreeView, &QTreeView::collapsed, this, [this, nodeText](const QModelIndex& i) { memory_.Collapsed(nodeText(i)); });
  connect(TreeView, &QTreeView::doubleClicked, this, [this](const QModelIndex&) { OpenFromTree(); });
  // The tree has the keyboard focus, so the window sees Delete and Enter only by filtering the
  // tree's events.
  TreeView->installEventFilter(this);
  // The timer is a child of the window and stops when the window goes.
  auto* sizes = new QTimer(this);
  connect(sizes, &QTimer::timeout, this,
          [this] { platform::Guard("frmProject", "UpdateRecordingSizes", [this] { UpdateRecordingSizes(); }); });
  sizes->start(kRecordingSizeMs);
  connect(TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex i = TreeView->indexAt(pos);
    // A right-click selects the node under it first, because the menu's commands work on the
    // selected node and EnableExperimentItems judges by it.
    if (i.isValid()) TreeView->setCurrentIndex(i);
    EnableExperimentItems();
    QWidget* frame = platform::FrameWindow();
    // The menu belongs to the main window and is found by its object name; without it nothing pops
    // up.
    if (QMenu* popup = frame ? frame->findChild<QMenu*>("mnuProjectPopUp") : nullptr)
      popup->popup(TreeView->viewport()->mapToGlobal(pos));
  });
  cx_.window = this;
  RefreshProject();
  SetTopMostTreeItem();
}

// The slot is a QPointer: it lets go of the window as it goes, and the
// window touches nothing of its context on the way (it may outlive the
// session it was made in).
frmProject::~frmProject() = default;

frmProject* frmProject::Instance(const ProjectWindowsContext& cx) { return platform::OpenWindow(cx.window); }

// Keeps to one window: a loaded one is brought forward, and a new one is made only when the
// context's slot is empty.
frmProject* frmProject::ShowWindow(const ProjectWindowsContext& cx) {
  if (frmProject* open = Instance(cx)) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(open->parentWidget())) {
      // A minimized sub-window has to be restored first, or activating it would leave its contents
      // hidden.
      if (sub->isMinimized()) sub->showNormal();
      sub->show();
      if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
    } else {
      open->show();
      open->raise();
    }
    return open;
  }
  auto* w = new frmProject(cx);
  ProjectClass& p = cx.project;
  if (QMdiSubWindow* sub = platform::AddDocumentWindow(w)) {
    sub->setWindowIcon(platform::ProgramPicture("folder-documents"));
    // A width of 0 means no placement has been kept, and the default size stands. The project
    // holds the values in twips.
    if (p.WindowProjectWidth() > 0)
      platform::PlaceKept(*sub, QRect(Px(p.WindowProjectLeft()), Px(p.WindowProjectTop()), Px(p.WindowProjectWidth()),
                                      Px(p.WindowProjectHeight())));
    sub->show();
  } else {
    // Without a sub-window the project window stands alone, so it deletes itself on closing. Only
    // its size is restored, and then it is fitted to the screen.
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (p.WindowProjectWidth() > 0) w->resize(Px(p.WindowProjectWidth()), Px(p.WindowProjectHeight()));
    w->show();
    platform::FitToWorkArea(*w);
  }
  return w;
}

// Rebuilds everything, so the current item and every index and item pointer from before are gone
// afterwards; callers that want a selection set it again by key.
void frmProject::RefreshProject() {
  const projectwindow::TreeOptions options{cx_.view.Collapse, cx_.view.EditIcon};
  nodes_ = projectwindow::BuildProjectTree(cx_.project, options, memory_,
                                           projectwindow::DiskFileFacts(platform::ui(), cx_.project, cx_.decimalChar()));
  TreeView->setUpdatesEnabled(false);
  model_->clear();
  std::map<std::string, QStandardItem*> items;
  for (const auto& n : nodes_) {
    const std::string picture = NodePictureName(n);
    auto* item = new QStandardItem(platform::ProgramPicture(picture),
                                   QString::fromStdString(projectwindow::ShownNodeText(n.text)));
    item->setData(QString::fromStdString(n.key), kKeyRole);
    item->setData(QString::fromStdString(picture), kPictureRole);
    item->setData(QString::fromStdString(n.image), kImageRole);
    auto parent = items.find(n.parent);
    // A parent has to come before its children in nodes_: a node whose parent key is not in the
    // map yet becomes a top-level row.
    if (parent != items.end())
      parent->second->appendRow(item);
    else
      model_->appendRow(item);
    items[n.key] = item;
  }
  // Expanding from code records nothing: only the user's expansions count.
  const auto remembered = memory_;
  for (const auto& n : nodes_)
    if (n.expanded) TreeView->setExpanded(items[n.key]->index(), true);
  // The copy was taken after BuildProjectTree, which is handed the memory too, so just the changes
  // made by the expanding loop are undone.
  memory_ = remembered;
  TreeView->setUpdatesEnabled(true);
  const std::string caption = projectwindow::ProjectCaption(cx_.project);
  setWindowTitle(QString::fromStdString(caption));
}

// Rewrites only the text of the items whose size changed, so selection, scrolling and open
// branches stay as they are, which a full refresh every three seconds would disturb.
void frmProject::UpdateRecordingSizes() {
  // With no run going on, the timer's call ends here without asking the disk.
  if (cx_.runs.Occupied() == 0) return;
  for (const std::string& key : projectwindow::RefreshRecordingSizes(
           nodes_, cx_.runs.DataFiles(), projectwindow::DiskFileFacts(platform::ui(), cx_.project, cx_.decimalChar()))) {
    // The search starts at the first top-level row, goes down through all branches and stops at
    // the first exact key.
    const QModelIndexList found = model_->match(model_->index(0, 0), kKeyRole, QString::fromStdString(key), 1,
                                                Qt::MatchExactly | Qt::MatchRecursive);
    const projectwindow::TreeNode* n = projectwindow::FindNode(nodes_, key);
    if (!found.isEmpty() && n)
      model_->setData(found[0], QString::fromStdString(projectwindow::ShownNodeText(n->text)), Qt::DisplayRole);
  }
}

void frmProject::SetTopMostTreeItem() { SelectKey("project"); }

std::string frmProject::SelectedKey() const {
  const QModelIndex i = TreeView->currentIndex();
  return i.isValid() ? i.data(kKeyRole).toString().toStdString() : std::string{};
}

// Returns false and leaves the selection alone when no item has the key, as after the node has
// been removed.
bool frmProject::SelectKey(const std::string& key) {
  const QModelIndexList found =
      model_->match(model_->index(0, 0), kKeyRole, QString::fromStdString(key), 1, Qt::MatchExactly | Qt::MatchRecursive);
  if (found.isEmpty()) return false;
  TreeView->setCurrentIndex(found.first());
  TreeView->scrollTo(found.first());
  return true;
}

// Marks the opening as a double-click for DecideOpen, which is given the flag. The flag is cleared
// on an exception as well, or a later opening from elsewhere would count as a double-click; the
// rethrow lets Guard receive the error.
void frmProject::OpenFromTree() {
  platform::Guard("frmProject", "TreeView_DblClick", [this] {
    doubleClickInProgress_ = true;
    try {
      OpenSelectedFile();
    } catch (...) {
      doubleClickInProgress_ = false;
      throw;
    }
    doubleClickInProgress_ = false;
  });
}

// DecideOpen settles what is to happen from the nodes and the files, and CarryOutOpen then acts on
// it.
void frmProject::OpenSelectedFile() {
  const auto d = projectwindow::DecideOpen(nodes_, SelectedKey(), doubleClickInProgress_, GetFileID, FileExists);
  projectwindow::CarryOutOpen(platform::ui(), d, cx_.windows);
}

void frmProject::RunSelectedFile() {
  const std::string path = projectwindow::SelectedFilePath(nodes_, SelectedKey());
  // A node that stands for no file has an empty path, and there is nothing to run.
  if (path.empty()) return;
  run::MainWindowStartCommand controls(cx_.mainFrame);
  projectwindow::RunExperimentFile(path, {cx_.runs, cx_.runService(), controls, cx_.windows, cx_.project, platform::ui()});
}

// Removing, deleting, renaming and copying save the project, and so does
// the window after them: a project file the user keeps as another program
// saved it is asked about once (ProjectClass::SaveCommand).
void frmProject::RemoveSelectedFile() {
  // Declared first so that it spans the command as well as the save made in AfterRemoval; it ends
  // with the method.
  ProjectClass::SaveCommand saves(cx_.project);
  AfterRemoval(projectwindow::RemoveSelected(platform::ui(), nodes_, SelectedKey(), cx_.project, cx_.prompt.ConfirmFileRemoval));
}

void frmProject::DeleteSelectedFile() {
  ProjectClass::SaveCommand saves(cx_.project);
  AfterRemoval(projectwindow::DeleteSelected(platform::ui(), nodes_, SelectedKey(), cx_.project, cx_.prompt.ConfirmFileRemoval,
                                             &cx_.dataFileHooks));
}

void frmProject::RenameSelectedFile() {
  ProjectClass::SaveCommand saves(cx_.project);
  // The command returns the node's position in nodes_, or a negative number when nothing was
  // changed.
  AfterChange(projectwindow::RenameOrCopySelected(platform::ui(), projectwindow::FileAction::Rename, nodes_, SelectedKey(), cx_.project,
                                                  &cx_.dataFileHooks));
}

void frmProject::CopySelectedFile() {
  ProjectClass::SaveCommand saves(cx_.project);
  AfterChange(projectwindow::RenameOrCopySelected(platform::ui(), projectwindow::FileAction::Copy, nodes_, SelectedKey(), cx_.project,
                                                  &cx_.dataFileHooks));
}

// The position was taken in the old list, so the key is read from the rebuilt one, where a renamed
// file can have another. With position 4, whatever is now nodes_[4] gets selected.
void frmProject::AfterChange(int position) {
  if (position < 0) return;
  RefreshProject();
  if (static_cast<size_t>(position) < nodes_.size()) SelectKey(nodes_[static_cast<size_t>(position)].key);
  // A project that has never been saved has no location and is not written.
  if (!TrimString(cx_.project.LastSaveLocation()).empty()) cx_.project.Save(TrimString(cx_.project.LastSaveLocation()));
}

void frmProject::AfterRemoval(int removedPosition) {
  if (removedPosition < 0) return;
  RefreshProject();
  // Removing position 5 selects nodes_[4]. Position 0 has no node above it, and the test also
  // keeps 0 - 1 from being turned into a huge index.
  if (removedPosition >= 1 && static_cast<size_t>(removedPosition - 1) < nodes_.size())
    SelectKey(nodes_[static_cast<size_t>(removedPosition - 1)].key);
  if (!TrimString(cx_.project.LastSaveLocation()).empty()) cx_.project.Save(TrimString(cx_.project.LastSaveLocation()));
}

void frmProject::AddFileToProject(const std::string& path) {
  platform::ui().SetBusyCursor(true);
  // Read before the refresh, which clears the model and the selection with it.
  const std::string selected = SelectedKey();
  const std::string filed = projectwindow::AddSelected(nodes_, selected, cx_.project, path);
  RefreshProject();
  // The rebuild keeps the node that was selected, so that the next of
  // several files goes under the same experiment; a node that shows the
  // name filed, which only an absolute entry does, is selected instead.
  SelectKey(selected);
  for (const auto& n : nodes_)
    if (TrimOffComment(n.text) == filed) SelectKey(n.key);
  platform::ui().SetBusyCursor(false);
}

// The run and snapshot items make sense for an experiment only. An item the main window does not
// have is passed over.
void frmProject::EnableExperimentItems() {
  QWidget* frame = platform::FrameWindow();
  if (!frame) return;
  const bool experiment = projectwindow::IsExperimentNode(nodes_, SelectedKey());
  for (const char* item : {"mnuProjectPopUpRunExp", "mnuSnapShot"})
    if (QAction* a = frame->findChild<QAction*>(item)) a->setEnabled(experiment);
}

// Returning true keeps the tree from handling the same key again; other keys go on to it as usual.
bool frmProject::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TreeView && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Both keys run RemoveSelectedFile, not DeleteSelectedFile.
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      platform::Guard("frmProject", "RemoveSelectedFile", [this] { RemoveSelectedFile(); });
      return true;
    }
    // Enter opens a file as a double-click does, and opens or closes a
    // folder of the tree.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      const QModelIndex i = TreeView->currentIndex();
      // A node with children opens or closes and one without is opened as a file; with no current
      // node the key is used up without effect.
      if (i.isValid() && TreeView->model()->hasChildren(i))
        TreeView->setExpanded(i, !TreeView->isExpanded(i));
      else if (i.isValid())
        OpenFromTree();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void frmProject::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int margin = Px(60);
  // Px(60) is 4 pixels, so a window 726 by 377 gives a tree of 718 by 369. At 8 pixels or less
  // either way, the tree keeps its last size instead of getting an empty or negative one.
  if (width() > 2 * margin && height() > 2 * margin)
    TreeView->setGeometry(margin, margin, width() - 2 * margin, height() - 2 * margin);
}

