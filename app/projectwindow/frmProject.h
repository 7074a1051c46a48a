#pragma once
// The project window: the open project's files as a tree, grouped under
// their experiments, with the main window's project pop-up as its menu.
#include <QStandardItemModel>
#include <QTreeView>
#include <QWidget>
#include <string>
#include <vector>

#include "ProjectTree.h"
#include "ProjectWindowsContext.h"

class frmProject : public QWidget {
 public:
  explicit frmProject(const ProjectWindowsContext& cx, QWidget* parent = nullptr);
  ~frmProject() override;

  // The window while it is loaded (kept in the context's slot), else nullptr.
  static frmProject* Instance(const ProjectWindowsContext& cx);
  // Loads the window (a child of the main window's document area) when
  // needed and shows it.
  static frmProject* ShowWindow(const ProjectWindowsContext& cx);

  void RefreshProject();
  // The data files that runs are recording into show their size as it
  // grows: a timer calls this while the window is loaded.
  void UpdateRecordingSizes();
  void SetTopMostTreeItem();
  std::string SelectedKey() const;
  bool SelectKey(const std::string& key);
  const std::vector<projectwindow::TreeNode>& Nodes() const { return nodes_; }
  ProjectClass& OpenProject() const { return cx_.project; }

  void OpenSelectedFile();
  void RunSelectedFile();
  void RemoveSelectedFile();
  void DeleteSelectedFile();
  void AddFileToProject(const std::string& path);
  void RenameSelectedFile();
  void CopySelectedFile();

  QTreeView* TreeView = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;


 private:
  // After a removal: the tree is rebuilt, the node above the removed one
  // selected and the project written again.
  void AfterRemoval(int removedPosition);
  // After a rename or copy: the node at the same position is selected.
  void AfterChange(int position);
  void EnableExperimentItems();
  // Opens the selected file as a double-click on it does.
  void OpenFromTree();

  ProjectWindowsContext cx_;
  QStandardItemModel* model_ = nullptr;
  std::vector<projectwindow::TreeNode> nodes_;
  projectwindow::ExpansionMemory memory_;
  bool doubleClickInProgress_ = false;
};
