// The user guide's pictures, taken from the program itself. galvora-try
// starts this in place of the program, on its sample project with the
// simulated units running: it loads as the program does, starts the sample
// experiment, and shows every window the program registers in turn,
// rendering each offscreen into <form>.png of the folder named by
// GALVORA_GUIDE_IMAGES (8-bit palette PNGs). The data windows show the
// data file the sample experiment recorded; the sweep window shows the
// sample sweep while its first point runs. A message box that comes up on
// the way is answered with its default and written to standard error.
// GALVORA_GUIDE_ONLY=frmTempMan,frmExp takes only the pictures named.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../datafiles/DatBuilder.h"
#include "chamber/frmTempMan.h"
#include "dialogs/Report.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "mainwindow/frmMain.h"
#include "contexts/ProgramMainwindowWindows.h"
#include "platform/Com.h"
#include "platform/Settings.h"
#include "platform/qt/Pictures.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtTimers.h"
#include "platform/qt/QtUi.h"
#include "program/ProgramServices.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "session/SessionServices.h"
#include "shared/FrameServices.h"
#include "shared/Format.h"
#include "shared/RunningExperiments.h"
#include "session/Session.h"
#include "shared/WindowRegistry.h"
#include "tryout/TryOut.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"
#include "platform/Clock.h"

namespace {

namespace fs = std::filesystem;

// How long a window may take to show, and the step of looking for it.
constexpr int kLookMs = 200;
constexpr int kLookTries = 40;
constexpr int kLeaveAloneTries = 10;
// How long the sample experiment runs before its windows are taken.
constexpr int kRunMs = 12000;
// How long a step between pictures is given.
constexpr int kSettleMs = 3000;
// How long a window that shows work under way may take to get there: the
// sweep's chamber reaching its first point and settling.
constexpr int kWorkTries = 600;

void Say(const std::string& text) { std::fprintf(stderr, "guide-pictures: %s\n", text.c_str()); }

// A visible widget of the form: its class or object name is the form's,
// or, for a window known by its caption alone, the caption is the form's.
QWidget* FindForm(const std::string& form) {
  static const std::map<std::string, QString> captions = {{"frmHardware", "System Hardware"},
                                                          {"frmNewHardware", "Add new hardware..."},
                                                          {"frmGraphConfiguration", "Graph Configuration"}};
  auto caption = captions.find(form);
  for (QWidget* w : QApplication::allWidgets()) {
    if (!w->isVisible()) continue;
    if (form == w->metaObject()->className() || w->objectName().toStdString() == form) return w;
    if (caption != captions.end() && w->isWindow() && w->windowTitle().startsWith(caption->second)) return w;
  }
  return nullptr;
}

// What the user sees of the window: an MDI child with its frame, else
// the window itself.
QWidget* Framed(QWidget* w) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) return sub;
  return w->window();
}

// The texts a picture shows: the window's caption and the visible texts
// of its labels, boxes, buttons and item views.
std::vector<QString> ShownTexts(QWidget& w) {
  std::vector<QString> texts{w.windowTitle()};
  if (auto* sub = qobject_cast<QMdiSubWindow*>(&w); sub && sub->widget()) texts.push_back(sub->widget()->windowTitle());
  for (QWidget* c : w.findChildren<QWidget*>()) {
    if (!c->isVisibleTo(&w)) continue;
    if (auto* l = qobject_cast<QLabel*>(c)) texts.push_back(l->text());
    if (auto* e = qobject_cast<QLineEdit*>(c)) texts.push_back(e->text());
    if (auto* b = qobject_cast<QComboBox*>(c)) texts.push_back(b->currentText());
    if (auto* b = qobject_cast<QAbstractButton*>(c)) texts.push_back(b->text());
    if (auto* v = qobject_cast<QAbstractItemView*>(c); v && v->model()) {
      std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        QAbstractItemModel* m = v->model();
        for (int r = 0; r < m->rowCount(parent) && r < 200; ++r)
          for (int k = 0; k < m->columnCount(parent); ++k) {
            const QModelIndex i = m->index(r, k, parent);
            texts.push_back(i.data().toString());
            if (k == 0) walk(i);
          }
      };
      walk(QModelIndex());
      for (int k = 0; k < v->model()->columnCount(); ++k)
        texts.push_back(v->model()->headerData(k, Qt::Horizontal).toString());
    }
  }
  return texts;
}

// The picture, and beside it in the folder's list of pictures the texts it
// shows, one line each: the guide's test reads them.
bool SavePicture(QWidget& w, const fs::path& file) {
  QImage image = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  image = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
  if (!image.save(QString::fromStdString(file.string()), "PNG", 0)) return false;
  std::ofstream list(file.parent_path() / "pictures.txt", std::ios::app);
  for (const QString& text : ShownTexts(w)) {
    const QString line = text.simplified();
    if (!line.isEmpty()) list << file.filename().string() << '\t' << line.toStdString() << '\n';
  }
  return static_cast<bool>(list);
}

// Answers a modal window in the way: a message box with its default
// button (said on standard error), any other dialog with its OK.
void AnswerInTheWay(QWidget& modal) {
  if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
    Say("message: " + box->text().toStdString());
    if (QAbstractButton* b = box->defaultButton()) b->click();
    else box->accept();
    return;
  }
  for (auto* b : modal.findChildren<QAbstractButton*>()) {
    const QString text = b->text().remove('&');
    if (b->objectName() == "btnOK" || text == "OK") {
      b->click();
      return;
    }
  }
  if (auto* d = qobject_cast<QDialog*>(&modal)) d->accept();
}

void CloseWindow(QWidget* shown) {
  if (!shown) return;
  if (auto* d = qobject_cast<QDialog*>(shown)) d->reject();
  else shown->close();
}

// Once the window of `form` shows, runs `before` on it and clicks its
// button named (or captioned) `button`; gives up after the look's time.
void ClickWhenShown(const std::string& form, const QString& button, std::function<void(QWidget&)> before = {}) {
  auto* poll = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [=] {
    QWidget* w = FindForm(form);
    if (!w && ++*tries < kLookTries) return;
    poll->stop();
    poll->deleteLater();
    if (!w) return Say("no " + form + " to click " + button.toStdString() + " in");
    if (before) before(*w);
    for (auto* b : w->window()->findChildren<QAbstractButton*>()) {
      if (b->objectName() == button || b->text().remove('&') == button) {
        // A button that opens a modal window waits in it: clicked outside
        // this timer.
        QTimer::singleShot(0, b, [b] { b->click(); });
        return;
      }
    }
    Say("no button " + button.toStdString() + " in " + form);
  });
  poll->start(kLookMs / 2);
}

// Selects the row of a tree in the window whose text begins with `text`.
std::function<void(QWidget&)> SelectRow(const QString& text) {
  return [text](QWidget& w) {
    for (auto* tree : w.findChildren<QTreeWidget*>())
      for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(text)) {
          tree->setCurrentItem(*it);
          return;
        }
    Say("no row " + text.toStdString());
  };
}

struct Shot {
  std::string form;            // empty: a step between pictures
  std::function<void()> open;  // empty: the window is open already
  // When given, the window is taken only once this holds of it (it shows
  // its work under way); looked for up to kWorkTries times.
  std::function<bool(QWidget&)> ready = {};
};

// Takes the shots one after another, each once its window shows. Until it
// starts, and between shots, it answers every modal window in the way.
class Camera : public QObject {
 public:
  Camera(std::vector<Shot> shots, fs::path folder) : shots_(std::move(shots)), folder_(std::move(folder)) {
    tick_.setInterval(kLookMs);
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    tick_.start();
  }
  // The first shot after delayMs.
  void Start(int delayMs) { wait_ = delayMs / kLookMs; }

 private:
  void Tick() {
    if (looking_) return Look();
    if (QWidget* modal = QApplication::activeModalWidget()) AnswerInTheWay(*modal);
    if (wait_ > 0 && --wait_ == 0) Next();
  }

  void Next() {
    if (next_ >= shots_.size()) {
      tick_.stop();
      QApplication::exit(missing_ == 0 ? 0 : 1);
      return;
    }
    current_ = shots_[next_++];
    tries_ = 0;
    if (current_.form.empty()) {
      // A step between pictures, given time to take effect.
      wait_ = kSettleMs / kLookMs;
      Later(current_.open);
      return;
    }
    looking_ = true;
    if (current_.open) Later(current_.open);
  }

  void Look() {
    QWidget* target = FindForm(current_.form);
    QWidget* modal = QApplication::activeModalWidget();
    if (++tries_ > (current_.ready ? kWorkTries : kLookTries)) return Done(false);
    // A window on the way to the target is left alone for a while: the
    // shot's own clicks may be working through it.
    if (modal && (!target || modal != target->window())) {
      if (tries_ > kLeaveAloneTries) AnswerInTheWay(*modal);
      return;
    }
    if (!target || (current_.ready && !current_.ready(*target))) return;
    QWidget* framed = Framed(target);
    const fs::path file = folder_ / (current_.form + ".png");
    const bool saved = SavePicture(*framed, file);
    if (!saved) Say("could not write " + file.string());
    Done(saved);
    QPointer<QWidget> shown = framed == target->window() ? target->window() : framed;
    const std::string form = current_.form;
    Later([shown, form] {
      CloseWindow(shown);
      app::Windows().Close(form);
    });
  }

  // Opening or closing a window may wait in a modal loop (a modal window,
  // a question): it runs outside the tick, which answers such questions.
  void Later(std::function<void()> f) { QTimer::singleShot(0, this, std::move(f)); }

  void Done(bool taken) {
    if (!taken) {
      Say("no picture of " + current_.form);
      ++missing_;
    }
    looking_ = false;
    wait_ = 1;
  }

  std::vector<Shot> shots_;
  fs::path folder_;
  size_t next_ = 0;
  Shot current_;
  bool looking_ = false;
  int wait_ = 0;
  int tries_ = 0;
  int missing_ = 0;
  QTimer tick_;
};

// A small impedance sweep for the FRA results table.
std::string SampleFraFile(const fs::path& folder) {
  std::vector<dftest::FraPoint> points(20);
  for (size_t k = 0; k < points.size(); ++k) {
    points[k].point = static_cast<int16_t>(k + 1);
    points[k].freq = 10000.0 / static_cast<double>(1 << (k / 2));
    points[k].vre = 0.01 + 0.001 * static_cast<double>(k);
    points[k].vim = -0.002 * static_cast<double>(k);
  }
  const fs::path file = folder / "Sample cell.fra";
  std::ofstream(file, std::ios::binary) << dftest::FraFile("5", points);
  return file.string();
}

std::function<void()> ShowForm(std::string form) {
  return [form] { app::Windows().Show(form); };
}
std::function<void()> OpenInForm(std::string form, std::string path) {
  return [form, path] { app::Windows().Open(form, path); };
}
Shot Closing(std::string form) {
  return {"", [form] { app::Windows().Close(form); }};
}

// A sweep window whose point's run is under way: the run is in its slot,
// the caption says so and the chambers' temperatures are shown.
bool SweepPointRuns(QWidget& w) {
  auto* sweep = qobject_cast<frmTempMan*>(&w);
  if (!sweep || sweep->Sweep().RunSlot() < 0 || !Runs().Run(sweep->Sweep().RunSlot())) return false;
  const QTableWidgetItem* now = sweep->grdData->item(0, 4);
  return sweep->windowTitle().endsWith("(Running experiment)") && now && !now->text().isEmpty();
}

// Every registered window: the run's windows first, while the sample
// experiment runs, then each of the others with a document of the sample
// where it shows one.
std::vector<Shot> WindowShots(const tryout::TryOutPaths& paths, const std::string& fra) {
  const std::string& dat = paths.dataFile;
  auto stop = [] { StopAllExperiments(); };
  // The sweep window mid-sweep: the sample sweep started once the sample
  // experiment has made way for it, taken while its first point runs, the
  // point's run stopped after.
  std::vector<Shot> shots = {{"frmOverAll", {}},
                             {"frmGraphDisplay", {}},
                             {"", stop},
                             {"frmTempMan", OpenInForm("frmTempMan", paths.sweepExperiment), SweepPointRuns},
                             {"", stop}};
  const std::set<std::string> taken = {"frmOverAll", "frmGraphDisplay", "frmTextView", "frmTempMan"};
  const std::map<std::string, std::string> documents = {
      {"frmSched", paths.schedule}, {"frmExp", paths.experiment}, {"frmDataInfo", dat}, {"frmTable", dat},
      {"frmTableFra", fra},         {"frmFileConv", dat},         {"frmSetIP", "0"}};
  // The report window shows the sample experiment's report as File, New,
  // Report makes it.
  const std::string experiment = paths.experiment;
  shots.push_back({"frmTextView", [experiment] {
                     const dialogs::ReportFiling filing{
                         Project(), app::Windows(), platform::ui(), [] { app::Service<app::ProjectTreeService>().RefreshProject(); }};
                     dialogs::GenerateReport({experiment, true, true, dialogs::ReportPathFor(experiment)}, TheSystem().CommsMode(), OleNow(platform::clock()),
                                             filing);
                   }});
  for (const std::string& form : app::Windows().FormNames()) {
    if (taken.count(form)) continue;
    auto doc = documents.find(form);
    shots.push_back({form, doc != documents.end() ? OpenInForm(form, doc->second) : ShowForm(form)});
  }
  return shots;
}

// The dialogs the windows open, reached by the user's clicks.
std::vector<Shot> DialogShots(const tryout::TryOutPaths& paths) {
  const std::string schedule = paths.schedule, experiment = paths.experiment;
  auto rowOf = [](QString row) { return row.isEmpty() ? std::function<void(QWidget&)>() : SelectRow(row); };
  auto inSchedule = [=](QString row, QString button, std::string then = {}, QString next = {}) {
    return [=] {
      app::Windows().Open("frmSched", schedule);
      ClickWhenShown("frmSched", button, rowOf(row));
      if (!then.empty()) ClickWhenShown(then, next);
    };
  };
  auto inExperiment = [=](QString row, QString button) {
    return [=] {
      app::Windows().Open("frmExp", experiment);
      ClickWhenShown("frmExp", button, rowOf(row));
    };
  };
  return {{"frmStep", inSchedule("1)", "btnEdit")},
          {"frmRest", inSchedule("2)", "btnEdit")},
          {"frmStepType", inSchedule("", "btnAdd")},
          {"frmImped", inSchedule("3)", "btnAdd", "frmStepType", "btnImpedance")},
          {"frmLoop", inSchedule("3)", "btnAdd", "frmStepType", "btnLoop")},
          Closing("frmSched"),
          {"frmChannelSetup", inExperiment("Main Channel 1", "Select Schedule")},
          {"frmSafety", inExperiment("", "Safety Limits")},
          {"frmExpTm", inExperiment("", "Temperature")},
          Closing("frmExp"),
          {"frmNewHardware",
           [] {
             ClickWhenShown("frmHardware", "Add");
             app::Windows().Show("frmHardware");
           }},
          Closing("frmHardware"),
          {"frmGraphConfiguration", OpenInForm("frmGraphDisplay", paths.dataFile)}};
}

// The pictures GALVORA_GUIDE_ONLY names (forms, separated by commas), or
// every picture when it is not set.
std::set<std::string> OnlyPictures() {
  std::set<std::string> only;
  const char* list = std::getenv("GALVORA_GUIDE_ONLY");
  std::string rest = list ? list : "";
  for (size_t comma; !rest.empty(); rest.erase(0, comma == std::string::npos ? rest.size() : comma + 1)) {
    comma = rest.find(',');
    if (comma != 0) only.insert(rest.substr(0, comma));
  }
  return only;
}

bool Taken(const std::set<std::string>& only, const std::string& form) { return only.empty() || only.count(form); }

std::vector<Shot> Shots(const tryout::TryOutPaths& paths, const std::string& fra, const std::set<std::string>& only) {
  std::vector<Shot> shots;
  for (Shot& s : WindowShots(paths, fra))
    if (s.form.empty() || Taken(only, s.form)) shots.push_back(std::move(s));
  for (Shot& s : DialogShots(paths))
    if (s.form.empty() || Taken(only, s.form)) shots.push_back(std::move(s));
  return shots;
}

// The list of what the pictures show loses the lines of the pictures
// taken again (all of it when every picture is).
void ForgetListed(const fs::path& folder, const std::set<std::string>& only) {
  const fs::path list = folder / "pictures.txt";
  if (only.empty()) {
    fs::remove(list);
    return;
  }
  std::ifstream in(list);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    const std::string picture = line.substr(0, line.find('\t'));
    if (!only.count(fs::path(picture).stem().string())) kept += line + '\n';
  }
  in.close();
  std::ofstream(list, std::ios::trunc) << kept;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = std::getenv("GALVORA_GUIDE_IMAGES");
  if (argc < 2 || !out) {
    Say("start it through galvora-try --program, with GALVORA_GUIDE_IMAGES naming the pictures' folder");
    return 2;
  }
  const std::string project = argv[1];
  const tryout::TryOutPaths paths = tryout::PathsOf(fs::path(project).parent_path().parent_path().string());
  fs::create_directories(out);
  // The list of what the pictures show is written afresh with them.
  const std::set<std::string> only = OnlyPictures();
  ForgetListed(out, only);
  unsetenv("VISUAL");  // reports show in the program's own text window

  ProgramEnvironment environment(argc, argv, GALVORA_VERSION);
  platform::QtUi& ui = environment.Ui();
  platform::AddComSearchFolder(GALVORA_ENGINE_DIR);

  const fs::path samples = fs::path(paths.folder) / "guide samples";
  fs::create_directories(samples);

  int rc = 0;
  {
    frmMain w(ProgramMainwindowWindowsContext());
    ui.SetParentWindow(&w);
    // Answers what start-up and the sample's start ask (the tip of the day
    // among it) until the pictures are taken.
    Camera camera(Shots(paths, SampleFraFile(samples), only), out);
    if (!w.MDIForm_Load({project})) return 1;
    const fs::path main = fs::path(out) / "frmMain.png";
    QTimer::singleShot(1000, [&] {
      if (Taken(only, "frmMain")) SavePicture(w, main);
      app::Service<app::RunService>().StartExperimentInSlot(Runs().FirstFreeSlot(), paths.experiment);
    });
    camera.Start(1000 + kRunMs);
    rc = environment.App().exec();
    StopAllExperiments();
    ui.SetParentWindow(nullptr);
  }
  return rc;
}
