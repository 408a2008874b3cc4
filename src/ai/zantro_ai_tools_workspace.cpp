/*
 * Defines the workspace, view, help and scheduler tools as one constant table and hands it out as
 * a read-only span. Texts, accepted values and parameter specs are declared first, because the
 * table at the end refers to them. Nested shapes are linked by pointer, as with the history
 * parameter, whose items lead to an object spec with its own fields. The data is constexpr with
 * static storage, so the accessor builds nothing and may be called at any time, even during static
 * initialisation. The code here describes tools and runs none of them.
 */
#include "ai/zantro_ai_tools_workspace.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace zantro::ai {
namespace {

using Kind = ParamKind;

// The descriptions are what the model reads; they are kept exactly as they
// were written for it, including the double space in the builder's text.
constexpr std::string_view kThemeAssets =
    "List File Box folders and PNG/JPG/WebP images for component theme backgrounds. Use exact returned paths, never guess a filename. Only local file names and folder paths are returned, not image bytes or file content.";
// manifest changes its meaning with action: a full JSON document for project_write, a project ID
// for project_read, an installed tool ID for run_tool. The order of calls matters too:
// project_write raises the revision and voids earlier tests, so project_test must pass again
// before project_install. The action names in this text and in kBuilderActions have to stay in
// step.
constexpr std::string_view kBuilder =
    "Use installed AI Builder through the conversation. Only act on an explicit user request. Executable plugins: project_guide returns the full project schema, SDK, example and limits; read it first. project_list lists saved projects and test reports. project_write accepts the complete project JSON string as manifest; it increments revision and invalidates previous tests. project_read takes exact project ID as manifest and returns files and report. project_test takes project ID, runs actual HTML/CSS/browser JavaScript and tests.js in the sandbox, and returns test results, console messages and runtime errors. Fix files with project_write and rerun tests after failures. project_install requires passing tests on the exact current revision. project_open opens the installed local panel. project_uninstall removes only the installed panel; project_remove deletes the project. sample must be null for all project actions. Projects can declare specific read Currency/Market Bridge capabilities; these require Builder Write and separate current Gateway read grants. No raw network, Node, package installation, shell, filesystem, native commands or wallets. Installation is local developer installation, not an official trusted release. Tests are generated self-tests, not an independent audit.  status lists installed tools/themes and drafts. draft_tool: manifest is JSON string {schema:'vorlix-tool-v1',id:'lowercase-id',name:'English name',description:'...',steps:[...]}; supported steps: filter(field,op equals/contains/gte/lte,value string/number/bool), sort(field,direction asc/desc), group(field), duplicates(field), select(fields string array), count(). Each step has a type matching its name. Fields are top-level. Group emits {value,count}; count emits [{count}]. Maximum 12 steps, 5000 rows. sample is a JSON array string or null; draft_tool with sample tests it, without sample leaves it untested. test_tool tests the current draft using sample. install_tool installs only the tested current draft: do this only after the user requests installation or approves the reviewed result. run_tool: manifest is installed tool ID, sample is input JSON array. Never invent a successful result or silently substitute demonstration rows for user data. For themes, read status first. Version 2 manifest: {schema:'vorlix-theme-v2',id:'lowercase-id',name:'English name',colors:{},regions:{explorer:{},canvas:{}}}. colors may contain any subset of bg,surface,surface-2,canvas,text,muted,border,border-soft,accent,accent-soft as #rrggbb. regions are optional and independent. Region options: backgroundColor,textColor,mutedColor,accentColor (#rrggbb); fontFamily system/sans/serif/mono; fontSize 10-28; fontWeight normal/bold; pattern:{kind:none/dots/stripes/grid/checkerboard,color:'#rrggbb',opacity:0-1,scale:4-256}; image:{fileBoxPath:'relative/image.png',opacity:0-1,fit:cover/contain/tile,tileSize:16-2048}. Only local PNG/JPG/WebP File Box assets are supported, never URLs or invented paths. Use zantro_theme_assets to list actual assets when Read Theme Images from File Box permission is granted. Image bytes remain local. Tiled images support custom textures beyond geometric presets. Use pattern:null or image:null to remove one background layer. Omitted regions and properties preserve the active theme; region:null clears that region's overrides. Images and patterns have independent background opacity, never whole-content opacity. draft_theme prepares a draft; preview_theme previews it; apply_theme saves/applies when requested. Image preview/apply also requires theme asset Read permission. cancel_preview restores the saved theme; reset_theme restores Zantro Default. Legacy vorlix-theme-v1 palettes remain supported. For actions without manifest/sample provide null. The legacy JSON pipeline SDK cannot run code. Project JavaScript is sandboxed and cannot access host collections, sign wallets or access network/filesystem directly. Get actual data using separately permitted tools or ask the user for input. Builder panels are review surfaces, no separate prompt entry is needed.";
// This tool supplies the exact toolId that workspace_set_tool_visibility needs, so it is called
// first. It takes no arguments, and its table entry has an empty parameter list.
constexpr std::string_view kListTools =
    "List installed Zantro tools and their enabled/visible state, plus the current Data Gateway scope label. Tool Gateway / AI Settings permissions are user-controlled. Data Gateway can be operated through the separately granted scope tool. No hidden wallet/folder names, contents or permission-changing functions are returned.";
// The call states the wanted result rather than a toggle, so sending visible true twice leaves the
// tool shown. Hiding the AI Terminal waits for the current request to succeed, since that request
// is running in it.
constexpr std::string_view kSetToolVisibility =
    "Set one installed tool's visibility, idempotently, using the same layout state as the Tools-menu checkmarks. Get exact toolId from workspace_list_tools. visible is boolean. Tool Gateway/tool-gateway and Data Gateway/data-gateway are protected and cannot be shown/hidden by the agent. Hiding AI Terminal is deferred until the current request succeeds. Showing a tool never grants data access or execution permissions.";
// Both counters share this text and their one parameter; only the name differs.
constexpr std::string_view kCount =
    "Count through the Counter/Data Gateway within the current user-selected scope. scope must be active for a request about the active selection, or the user's explicit requested scope label. Use Workspace for an explicit workspace-wide request. Never silently substitute active for a different requested wallet/folder/collection or for all assets. DATA_SCOPE_BLOCKED means ask the user to select the needed scope in Data Gateway; only the user may change it. Results always include the scope label.";
// Totals stay separate by currency, so holdings priced in two currencies give two sums. A refresh
// takes three steps: read the total, call market_collection_stats with the returned slug and
// chain, then read again, because the first reading is cached.
constexpr std::string_view kFloorTotal =
    "Sum collection floor estimates for the scoped Zantro holdings. scope active or exact requested Data Gateway label. Returns asset count, covered/missing/no-listing counts, per-currency totals, manual-source count, oldest market observation and linked collection slugs. Cached reading is not a fresh quote. For a supported collection refresh call market_collection_stats using the returned exact slug/chain, then read the total again. Do not combine currencies, invent missing prices or claim manual values were API-refreshed. Bitcoin market providers remain unavailable. A scope mismatch requires user action in Data Gateway.";
// The models, directions and the 1-365 day horizon named here repeat kTessuroModels,
// kTessuroDirections and the horizonDays range; a change to one side needs the other.
constexpr std::string_view kTessuro =
    "Run the installed Tessuro's local WASM forecast engine using explicitly provided historical data and assumptions. Does not change visible analyzer inputs or data access. Use only user-supplied or separately permitted observations. Never invent history from spot quotes or a single counter result. Ask for missing series/assumptions. Horizon 1-365 days; model mean/linear/growth; direction atleast/atmost/exact; futureActual null until actually measured. Results are scenario projections, not observed future facts.";
// The values listed here are what zantro_view_change accepts for each field, so this is the call
// to make before a change.
constexpr std::string_view kViewRead =
    "Read the current View menu presentation settings and their supported values: appTheme system/dark/light, explorerView classic/grid, cardTheme transparent/dark/light, walletLabels auto/always/hidden. No private asset data or API configuration is returned.";
// One call changes one setting; two changes need two calls. The four field names repeat
// kViewFields.
constexpr std::string_view kViewChange =
    "Apply one explicitly requested View setting using the same callbacks and persistence as the menu. field appTheme/explorerView/cardTheme/walletLabels; use values listed by zantro_view_read. No gateway settings, permissions, API keys, or parent-panel hiding can be changed through this tool.";
// The two modes are told apart by the arguments. A search has a query and a null articleId; a read
// has an empty query and an articleId from an earlier search.
constexpr std::string_view kHelpRead =
    "Search or read the actual installed Zantro Guide. For search use a short English query describing the user's question and articleId null. For reading use the exact returned articleId and query empty. Returns documentation text, not user data. Read a relevant article before giving detailed instructions. If it does not cover a feature, say so; do not invent documentation.";
// The articleId has to come from zantro_help_read, so a search goes before opening a page.
constexpr std::string_view kHelpOpen =
    "Open Help > Zantro Guide directly at an exact articleId returned by zantro_help_read. For a how-to request, briefly explain the relevant instructions and open the matching article if this permission is granted. This tool opens only bundled guide pages/sections, not external URLs. It cannot change gateway configuration.";
// The minimum intervals returned here limit what scheduler_manage_task can set up, which makes
// this the call to make before creating a task.
constexpr std::string_view kListTasks =
    "List saved recurring tasks and currently granted Scheduled access/minimum intervals. Tasks execute only while Zantro is open, on the saved provider/model and current permissions. No credentials are returned.";
// A task is bound by the slowest of its tools: with Scheduled minimums of 3 and 12 hours it cannot
// run more often than every 12. By default the first run comes one interval after creation, so a
// 6-hour task first runs six hours later, not at once.
constexpr std::string_view kManageTask =
    "Manage a recurring task only when the user explicitly requests it. operation create: taskId null; title, full executable prompt, intervalHours (1/3/6/12/24/48/168), and exact required toolNames. First establish concrete data identifiers, sources and parameters; do not save an ambiguous plan. For pause/resume/remove provide taskId and null for all creation fields. The user must separately enable Read/Write AND Scheduled for every declared tool. A task cannot run faster than each tool's Scheduled interval. You cannot change Scheduled grants, gateways or schedules from a scheduled task. Save the actual recurring user instruction, excluding this conversation's incidental context. No automatic model upgrades. Default first run is one interval from creation; the user can Run now on Scheduler. Do not claim an immediate refresh or that missing Bitcoin market providers are connected. For total-floor jobs declare both scoped floor reading and market refresh if supported; require exact collection/data scope and report missing coverage.";

// The count is part of the type. With fewer values than 19 the rest would be filled with empty
// strings, which would then count as accepted actions; with more, the code does not compile.
// Change the number together with the list.
constexpr std::array<std::string_view, 19> kBuilderActions = {
    "status",       "project_guide", "project_list", "project_write", "project_read",  "project_test",
    "project_install", "project_open", "project_uninstall", "project_remove", "draft_tool", "test_tool",
    "install_tool", "run_tool",      "draft_theme",  "preview_theme", "apply_theme",   "reset_theme",
    "cancel_preview"};
// These spellings must equal the ones in kTessuro, since the model takes its choice from that text
// and the spec from this list.
constexpr std::array<std::string_view, 3> kTessuroModels = {"mean", "linear", "growth"};
constexpr std::array<std::string_view, 3> kTessuroDirections = {"atleast", "atmost", "exact"};
// The names are case-sensitive text shared with both view descriptions, so appTheme must be
// written the same way in the three places.
constexpr std::array<std::string_view, 4> kViewFields = {"appTheme", "explorerView", "cardTheme", "walletLabels"};
// create is the one operation that goes with a null taskId; the other three act on an existing
// task and leave the creation fields null.
constexpr std::array<std::string_view, 4> kTaskOperations = {"create", "pause", "resume", "remove"};
// Hours between runs, from 1 up to 168, which is seven days. Values in between do not count: 5 is
// within the range but not in the list.
constexpr std::array<std::int64_t, 7> kTaskIntervals = {1, 3, 6, 12, 24, 48, 168};

// The three brace levels are the std::array, the C array inside it and the single ParamSpec. No
// kind is given, so the default in ParamSpec applies, as it does for the other fields below that
// leave it out.
constexpr std::array<ParamSpec, 1> kPathParams = {{{.name = "path"}}};
// action is required, while manifest and sample are nullable because many actions use neither; the
// project actions, for instance, need sample to be null.
constexpr std::array<ParamSpec, 3> kBuilderParams = {{
    {.name = "action", .enum_strings = kBuilderActions},
    {.name = "manifest", .nullable = true},
    {.name = "sample", .nullable = true},
}};
// visible is a real boolean, not the text "true", and it is not nullable, so the wanted state must
// be given.
constexpr std::array<ParamSpec, 2> kVisibilityParams = {{
    {.name = "toolId"},
    {.name = "visible", .kind = Kind::boolean},
}};
// Three tools use this spec: the two counters and counter_floor_total. An edit here changes the
// parameters of them all.
constexpr std::array<ParamSpec, 1> kScopeParams = {{{.name = "scope"}}};

// One point of the history series. Neither field is nullable, so a day without a measured value
// has to be left out rather than sent as null.
constexpr std::array<ParamSpec, 2> kObservationFields = {{
    {.name = "date"},
    {.name = "value", .kind = Kind::number},
}};
// This is the element spec for history. It is a separate constant because items stores its
// address, and it has no name since array elements are not named.
constexpr ParamSpec kObservation = {.kind = Kind::object, .fields = kObservationFields};
// futureActual is the one nullable field: it stays null until the real value has been measured, so
// a projection is not mixed up with an observation. history takes up to 3650 points, and
// horizonDays runs from 1 to 365.
constexpr std::array<ParamSpec, 11> kTessuroParams = {{
    {.name = "history", .kind = Kind::array, .items = &kObservation, .max_items = 3650},
    {.name = "startDate"},
    {.name = "horizonDays", .kind = Kind::integer, .minimum = 1, .maximum = 365},
    {.name = "current", .kind = Kind::number},
    {.name = "target", .kind = Kind::number},
    {.name = "futureActual", .kind = Kind::number, .nullable = true},
    {.name = "scenarioDailyPercent", .kind = Kind::number},
    {.name = "model", .enum_strings = kTessuroModels},
    {.name = "direction", .enum_strings = kTessuroDirections},
    {.name = "metric"},
    {.name = "unit"},
}};

// value has no list of its own because what fits depends on field: dark suits appTheme and
// cardTheme, while grid suits explorerView alone.
constexpr std::array<ParamSpec, 2> kViewChangeParams = {{
    {.name = "field", .enum_strings = kViewFields},
    {.name = "value"},
}};
// query is not nullable, so reading an article passes an empty string there, whereas a search
// passes null for articleId.
constexpr std::array<ParamSpec, 2> kHelpReadParams = {{
    {.name = "query"},
    {.name = "articleId", .nullable = true},
}};
constexpr std::array<ParamSpec, 1> kHelpOpenParams = {{{.name = "articleId"}}};

// The element spec for toolNames keeps the ParamSpec defaults throughout. It is still a named
// constant, as items needs an object whose address stays valid.
constexpr ParamSpec kToolName = {};
// Everything but operation is nullable, because pause, resume and remove send a taskId and null
// for the rest, while create does the reverse. A task may name up to 30 tools, and intervalHours
// must be one of the values in kTaskIntervals.
constexpr std::array<ParamSpec, 6> kManageTaskParams = {{
    {.name = "operation", .enum_strings = kTaskOperations},
    {.name = "taskId", .nullable = true},
    {.name = "title", .nullable = true},
    {.name = "prompt", .nullable = true},
    {.name = "intervalHours", .kind = Kind::integer, .nullable = true, .enum_integers = kTaskIntervals},
    {.name = "toolNames", .kind = Kind::array, .nullable = true, .items = &kToolName, .max_items = 30},
}};

// Registry order: the workspace group, then view and help, then the scheduler.
constexpr std::array<ToolEntry, 14> kEntries = {{
    {"zantro_theme_assets", kThemeAssets, kPathParams},
    {"zantro_builder", kBuilder, kBuilderParams},
    {"workspace_list_tools", kListTools, {}},
    {"workspace_set_tool_visibility", kSetToolVisibility, kVisibilityParams},
    {"counter_count_assets", kCount, kScopeParams},
    {"counter_count_collection_items", kCount, kScopeParams},
    {"counter_floor_total", kFloorTotal, kScopeParams},
    {"tessuro_run", kTessuro, kTessuroParams},
    {"zantro_view_read", kViewRead, {}},
    {"zantro_view_change", kViewChange, kViewChangeParams},
    {"zantro_help_read", kHelpRead, kHelpReadParams},
    {"zantro_help_open", kHelpOpen, kHelpOpenParams},
    {"scheduler_list_tasks", kListTasks, {}},
    {"scheduler_manage_task", kManageTask, kManageTaskParams},
}};

}  // namespace

std::span<const ToolEntry> workspace_tool_entries() {
    // The std::array converts to a span over the whole table, so its declared size of 14 is also
    // the length callers see. A size larger than the list would add blank entries at the end.
    return kEntries;
}

}  // namespace zantro::ai
