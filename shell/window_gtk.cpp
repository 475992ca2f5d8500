// The desktop window on Linux: GTK 3 with a WebKitGTK web view showing the
// page served by the bridge, the application menu, native file dialogs and
// native file drops.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "backend/base/log.h"
#include "shell/dropped_path.h"
#include "shell/window.h"

namespace zelk::shell {
namespace {

struct WindowState {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowHooks hooks;
  // The menu bar, the App menu, and what the page added to them.
  GtkWidget* menuBar = nullptr;
  GtkWidget* appMenu = nullptr;
  // The two fixed menus' titles and items, which the page relabels in its language.
  GtkWidget* appTitle = nullptr;
  GtkWidget* appSettingsItem = nullptr;
  GtkWidget* projectTitle = nullptr;
  GtkWidget* projectSettingsItem = nullptr;
  std::vector<GtkWidget*> pageMenuWidgets;
  std::vector<std::string> droppedPaths;
  // The bridge's origin ("http://127.0.0.1:PORT/"): the only place the view
  // may navigate to.
  std::string origin;
  // A drop whose data had not arrived yet when it happened.
  bool dropPending = false;
  gint dropX = 0;
  gint dropY = 0;
};

void DispatchDrop(WindowState* state, gint x, gint y) {
  nlohmann::json paths = state->droppedPaths;
  // Names are valid UTF-8 by now; replacing anything else keeps a throw out
  // of this GTK callback whatever happens.
  std::string script = "window.zelkShell && window.zelkShell.fileDrop(" + std::to_string(x) + ", " +
                       std::to_string(y) + ", " + paths.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                       ");";
  webkit_web_view_evaluate_javascript(state->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  state->droppedPaths.clear();
  state->dropPending = false;
}

// Runs a function on the GTK main thread and waits for its result.
template <class T>
T OnMainThread(std::function<T()> work) {
  if (g_main_context_is_owner(g_main_context_default())) return work();
  struct Call {
    std::function<T()> work;
    std::promise<T> result;
  };
  auto* call = new Call{std::move(work), {}};
  auto future = call->result.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<Call*>(data);
        call->result.set_value(call->work());
        delete call;
        return G_SOURCE_REMOVE;
      },
      call);
  return future.get();
}

// "*.jpg" as "*.[jJ][pP][gG]": file names from cameras and other systems use
// either case, and GTK matches patterns case by case.
std::string AnyCasePattern(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (lower != upper) {
      out += '[';
      out += lower;
      out += upper;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

void AddFilters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.displayName.c_str());
    size_t start = 0;
    while (start <= filter.pattern.size()) {
      size_t end = filter.pattern.find(';', start);
      if (end == std::string::npos) end = filter.pattern.size();
      std::string pattern = filter.pattern.substr(start, end - start);
      if (!pattern.empty()) gtk_file_filter_add_pattern(gtk_filter, AnyCasePattern(pattern).c_str());
      start = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// A file dialog run without a nested main loop: it is shown on the main
// thread and answers through its "response" signal, while the calling thread
// waits for the answer.
std::vector<std::string> RunFileDialog(WindowState* state, GtkFileChooserAction action, const std::string& title,
                                       const std::string& defaultName, bool multiple,
                                       const std::vector<DialogFilter>& filters) {
  struct Pending {
    std::promise<std::vector<std::string>> result;
  };
  auto pending = std::make_shared<Pending>();
  auto future = pending->result.get_future();
  auto show = [=]() -> int {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), GTK_WINDOW(state->window), action,
        action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!defaultName.empty()) gtk_file_chooser_set_current_name(chooser, defaultName.c_str());
    }
    AddFilters(chooser, filters);
    auto* holder = new std::shared_ptr<Pending>(pending);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                       auto* holder = static_cast<std::shared_ptr<Pending>*>(data);
                       std::vector<std::string> paths;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
                         for (GSList* item = files; item; item = item->next) {
                           paths.emplace_back(static_cast<char*>(item->data));
                           g_free(item->data);
                         }
                         g_slist_free(files);
                       }
                       (*holder)->result.set_value(std::move(paths));
                       delete holder;
                       g_object_unref(native);
                     }),
                     holder);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return 0;
  };
  OnMainThread<int>(show);
  return future.get();
}

// "Ctrl+Shift+Z" as GTK writes accelerators ("<Control><Shift>z").
std::string GtkAccelerator(const std::string& shortcut) {
  std::string accelerator;
  size_t start = 0;
  for (;;) {
    size_t plus = shortcut.find('+', start);
    std::string part = shortcut.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (plus == std::string::npos || part.empty()) {
      if (part.empty()) part = "plus";
      if (part.size() == 1) part[0] = static_cast<char>(g_ascii_tolower(part[0]));
      return accelerator + part;
    }
    if (part == "Ctrl") accelerator += "<Control>";
    else if (part == "Shift") accelerator += "<Shift>";
    else if (part == "Alt") accelerator += "<Alt>";
    start = plus + 1;
  }
}

// One item of a page menu. Its shortcut is only shown: the page handles the
// key itself, so that text fields keep their own meaning of it.
GtkWidget* PageMenuItem(WindowState* state, const nlohmann::json& item) {
  if (item.value("separator", false)) return gtk_separator_menu_item_new();
  const std::string label = item.value("label", std::string());
  GtkWidget* widget = nullptr;
  if (item.contains("checked") && item["checked"].is_boolean()) {
    widget = gtk_check_menu_item_new_with_label(label.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item["checked"].get<bool>());
  } else {
    widget = gtk_menu_item_new_with_label(label.c_str());
  }
  gtk_widget_set_sensitive(widget, item.value("enabled", true));
  const std::string shortcut = item.value("shortcut", std::string());
  if (!shortcut.empty()) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(GtkAccelerator(shortcut).c_str(), &key, &modifiers);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (key != 0 && GTK_IS_ACCEL_LABEL(child)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, modifiers);
  }
  auto* command = new std::string(item.value("command", std::string()));
  g_object_set_data_full(G_OBJECT(widget), "zelk-command", command,
                         [](gpointer data) { delete static_cast<std::string*>(data); });
  g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer data) {
                     auto* state = static_cast<WindowState*>(data);
                     auto* command = static_cast<std::string*>(g_object_get_data(G_OBJECT(activated), "zelk-command"));
                     if (!command || command->empty() || !state->hooks.menuCommand) return;
                     std::string chosen = *command;
                     std::thread([state, chosen] { state->hooks.menuCommand(chosen); }).detach();
                   }),
                   state);
  return widget;
}

// The fixed menus in the page's language; their project item can be chosen
// only while a project is open.
void ApplyFixedMenus(WindowState* state, const nlohmann::json& fixed) {
  if (!fixed.is_object()) return;
  const auto relabel = [&](GtkWidget* widget, const char* key) {
    if (widget && fixed.contains(key) && fixed[key].is_string()) {
      gtk_menu_item_set_label(GTK_MENU_ITEM(widget), fixed[key].get<std::string>().c_str());
    }
  };
  relabel(state->appTitle, "app");
  relabel(state->appSettingsItem, "appSettings");
  relabel(state->projectTitle, "project");
  relabel(state->projectSettingsItem, "projectSettings");
  if (state->projectSettingsItem && fixed.contains("projectEnabled") && fixed["projectEnabled"].is_boolean()) {
    gtk_widget_set_sensitive(state->projectSettingsItem, fixed["projectEnabled"].get<bool>());
  }
}

// Replaces what the page added to the menu bar with the menus it now asks for.
void ApplyPageMenus(WindowState* state, const nlohmann::json& spec) {
  if (spec.contains("fixed")) ApplyFixedMenus(state, spec["fixed"]);
  for (GtkWidget* widget : state->pageMenuWidgets) gtk_widget_destroy(widget);
  state->pageMenuWidgets.clear();
  if (!spec.contains("menus") || !spec["menus"].is_array()) return;
  for (const auto& menu : spec["menus"]) {
    if (!menu.is_object() || !menu.contains("items") || !menu["items"].is_array()) continue;
    GtkWidget* target = nullptr;
    if (menu.value("id", std::string()) == "app") {
      target = state->appMenu;
      GtkWidget* separator = gtk_separator_menu_item_new();
      gtk_menu_shell_append(GTK_MENU_SHELL(target), separator);
      state->pageMenuWidgets.push_back(separator);
    } else {
      GtkWidget* top = gtk_menu_item_new_with_label(menu.value("label", std::string()).c_str());
      target = gtk_menu_new();
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), target);
      gtk_menu_shell_append(GTK_MENU_SHELL(state->menuBar), top);
      state->pageMenuWidgets.push_back(top);
    }
    for (const auto& item : menu["items"]) {
      if (!item.is_object()) continue;
      GtkWidget* widget = PageMenuItem(state, item);
      gtk_menu_shell_append(GTK_MENU_SHELL(target), widget);
      if (target == state->appMenu) state->pageMenuWidgets.push_back(widget);
    }
  }
  gtk_widget_show_all(state->menuBar);
}

class GtkShellContext final : public ShellContext {
 public:
  explicit GtkShellContext(WindowState* state) : state_(state) {}

  Status MaximiseWindow() override {
    OnMainThread<int>([this] {
      gtk_window_maximize(GTK_WINDOW(state_->window));
      return 0;
    });
    return Ok();
  }

  Result<std::vector<std::string>> OpenMultipleFilesDialog(const std::string& title,
                                                           const std::vector<DialogFilter>& filters) override {
    return RunFileDialog(state_, GTK_FILE_CHOOSER_ACTION_OPEN, title, "", true, filters);
  }

  Result<std::string> OpenFileDialog(const std::string& title, const std::vector<DialogFilter>& filters) override {
    auto paths = RunFileDialog(state_, GTK_FILE_CHOOSER_ACTION_OPEN, title, "", false, filters);
    return paths.empty() ? std::string() : paths.front();
  }

  Result<std::string> SaveFileDialog(const std::string& title, const std::string& defaultFileName,
                                     const std::vector<DialogFilter>& filters) override {
    auto paths = RunFileDialog(state_, GTK_FILE_CHOOSER_ACTION_SAVE, title, defaultFileName, false, filters);
    return paths.empty() ? std::string() : paths.front();
  }

  Status SetPageMenus(const std::string& menusJson) override {
    auto spec = nlohmann::json::parse(menusJson, nullptr, false);
    if (spec.is_discarded() || !spec.is_object()) return Fail("the menus are not a JSON object");
    OnMainThread<int>([this, &spec] {
      ApplyPageMenus(state_, spec);
      return 0;
    });
    return Ok();
  }

  Status OpenFolder(const std::string& folder) override {
    return OnMainThread<Status>([this, folder]() -> Status {
      GError* error = nullptr;
      gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
      if (uri && gtk_show_uri_on_window(GTK_WINDOW(state_->window), uri, GDK_CURRENT_TIME, &error)) {
        g_free(uri);
        return Ok();
      }
      g_free(uri);
      std::string reason = error ? error->message : "unknown error";
      if (error) g_error_free(error);
      return Fail("failed to open folder " + folder + ": " + reason);
    });
  }

 private:
  WindowState* state_;
};

GtkWidget* BuildMenu(WindowState* state, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  const auto add = [&](const char* top, const char* item_label, guint key, std::function<void()>* action,
                       GtkWidget** title, GtkWidget** entry) {
    GtkWidget* top_item = gtk_menu_item_new_with_label(top);
    *title = top_item;
    GtkWidget* menu = gtk_menu_new();
    if (!state->appMenu) state->appMenu = menu;
    GtkWidget* item = gtk_menu_item_new_with_label(item_label);
    *entry = item;
    gtk_widget_add_accelerator(item, "activate", accelerators, key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* action = static_cast<std::function<void()>*>(data);
                       if (*action) {
                         // Menu actions call into the backend; keep the UI thread free.
                         std::thread([action] { (*action)(); }).detach();
                       }
                     }),
                     action);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top_item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top_item);
  };
  add("App", "アプリケーション設定", GDK_KEY_comma, &state->hooks.applicationSettings, &state->appTitle,
      &state->appSettingsItem);
  add("Project", "プロジェクト設定", GDK_KEY_p, &state->hooks.projectSettings, &state->projectTitle,
      &state->projectSettingsItem);
  state->menuBar = bar;
  return bar;
}

void OnDragDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                        gpointer user_data) {
  auto* state = static_cast<WindowState*>(user_data);
  state->droppedPaths.clear();
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  for (gchar** uri = uris; *uri; ++uri) {
    bool readable = true;
    auto path = DroppedPathForPage(*uri, &readable);
    if (!path) continue;
    if (!readable)
      Log(LogLevel::Warning, "a dropped file name is not UTF-8 and cannot be imported: " + *path);
    state->droppedPaths.push_back(std::move(*path));
  }
  g_strfreev(uris);
  if (state->dropPending && !state->droppedPaths.empty()) DispatchDrop(state, state->dropX, state->dropY);
}

// "http://host:port/" of an address.
std::string OriginOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t path = url.find('/', scheme + 3);
  return path == std::string::npos ? url + "/" : url.substr(0, path + 1);
}

// The view stays on the bridge's own pages: a link elsewhere opens in the
// system's browser, and nothing else is loaded at all.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer user_data) {
  auto* state = static_cast<WindowState*>(user_data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && target.rfind(state->origin, 0) == 0) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (target.rfind("https://", 0) == 0 || target.rfind("http://", 0) == 0) {
    if (!gtk_show_uri_on_window(GTK_WINDOW(state->window), target.c_str(), GDK_CURRENT_TIME, nullptr)) {
      Log(LogLevel::Warning, "could not open " + target + " in the browser");
    }
  } else {
    Log(LogLevel::Warning, "the window refused to navigate to " + target);
  }
  return TRUE;
}

gboolean OnDragDrop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer user_data) {
  auto* state = static_cast<WindowState*>(user_data);
  if (!state->droppedPaths.empty()) {
    DispatchDrop(state, x, y);
  } else {
    // The file list arrives with the data that the drop requests.
    state->dropPending = true;
    state->dropX = x;
    state->dropY = y;
  }
  // Let the page see its own drop event as well.
  return FALSE;
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
  auto* state = static_cast<WindowState*>(user_data);
  if (event == WEBKIT_LOAD_FINISHED && state->hooks.domReady) {
    std::thread([state] { state->hooks.domReady(); }).detach();
  }
}

// Starts GTK, which takes the process locale from the environment. Numbers
// must still read and write with a decimal point whatever the desktop's
// language (FFmpeg's arguments and output, stored documents), so only the
// numeric part goes back to the C locale; messages and text keep the user's.
bool InitGtk() {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  std::setlocale(LC_NUMERIC, "C");
  return true;
}

}  // namespace

bool DisplayAvailable() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) return false;
  return InitGtk();
}

Status RunWindow(const std::string& url, WindowHooks hooks) {
  if (!InitGtk()) return Fail("cannot open the display");
  auto* state = new WindowState();
  state->hooks = std::move(hooks);

  state->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(state->window), "zelk");
  gtk_window_set_default_size(GTK_WINDOW(state->window), 1024, 768);
  gtk_window_set_resizable(GTK_WINDOW(state->window), TRUE);
  GdkRGBA background{27 / 255.0, 38 / 255.0, 54 / 255.0, 1.0};
  // The window's dark background, with a menu bar that stays readable on it.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css,
                                  "window { background-color: rgb(27,38,54); }"
                                  "menubar { background-color: rgb(27,38,54); border: none; }"
                                  "menubar > menuitem > label { color: #e5e7eb; }"
                                  "menubar > menuitem:hover { background-color: rgb(45,60,84); }",
                                  -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(state->window), accelerators);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), BuildMenu(state, accelerators), FALSE, FALSE, 0);

  WebKitSettings* settings = webkit_settings_new();
  // The web inspector only for developers who ask for it.
  const char* devtools = std::getenv("ZELK_DEVTOOLS");
  webkit_settings_set_enable_developer_extras(settings, devtools && std::string(devtools) == "1");
  // The page's console lines in zelk's own output, for checks under Xvfb.
  const char* console = std::getenv("ZELK_CONSOLE_LOG");
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, console && std::string(console) == "1");
  // Play starts the video once its playback copy is made, which can take
  // longer than a key press counts as the user's own gesture; the page's
  // videos (it shows only its own) may therefore start with their sound.
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  state->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "website-policies", policies, nullptr));
  g_object_unref(policies);
  webkit_web_view_set_background_color(state->view, &background);
  g_signal_connect(state->view, "drag-data-received", G_CALLBACK(OnDragDataReceived), state);
  g_signal_connect(state->view, "drag-drop", G_CALLBACK(OnDragDrop), state);
  g_signal_connect(state->view, "load-changed", G_CALLBACK(OnLoadChanged), state);
  state->origin = OriginOf(url);
  g_signal_connect(state->view, "decide-policy", G_CALLBACK(OnDecidePolicy), state);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(state->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(state->window), box);
  g_signal_connect(state->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  gtk_widget_show_all(state->window);
  gtk_window_maximize(GTK_WINDOW(state->window));
  if (state->hooks.startup) state->hooks.startup(std::make_shared<GtkShellContext>(state));
  webkit_web_view_load_uri(state->view, url.c_str());
  gtk_main();
  return Ok();
}

}  // namespace zelk::shell
