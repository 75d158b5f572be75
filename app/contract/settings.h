#pragma once

// The `settings` area: the user's ten settings as the pages show them, the API key's status
// and the model list; the Currency section and the Data Management section's operations.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/llm_types.h"
#include "app/contract/record.h"

namespace kesto {

KESTO_ENUM(AiProvider, (Anthropic, "anthropic"), (OpenAi, "openai"))
KESTO_RECORD(ModelOption, id, label, description, isDefault)

// The benchmark feature's profile (switched off; only a file from elsewhere sets them).
enum class IncomeBracket { Under40k, From40kTo75k, From75kTo125k, Over125k };
KESTO_ENUM(IncomeBracket, (Under40k, "under_40k"), (From40kTo75k, "40k_75k"),
           (From75kTo125k, "75k_125k"), (Over125k, "over_125k"))
enum class HouseholdSize { One, Two, ThreeToFour, FivePlus };
KESTO_ENUM(HouseholdSize, (One, "1"), (Two, "2"), (ThreeToFour, "3_4"), (FivePlus, "5_plus"))

// Whether a usable API key is configured.
enum class ApiKeyStatus { NotConfigured, Testing, Valid, Invalid };
KESTO_ENUM(ApiKeyStatus, (NotConfigured, "NotConfigured"), (Testing, "Testing"), (Valid, "Valid"),
           (Invalid, "Invalid"))

struct ApiKeyState {
  ApiKeyStatus status = ApiKeyStatus::NotConfigured;
  std::optional<std::string> errorMessage;
  bool operator==(const ApiKeyState&) const = default;
};
KESTO_RECORD(ApiKeyState, status, errorMessage)

// The ten settings with the key's status, as "settings/load" answers them. Never the key.
struct LoadedSettings {
  AiProvider provider = AiProvider::Anthropic;
  std::string model = kDefaultModelId;
  bool hideRecurring = false;
  std::string baseCurrency = "USD";
  std::optional<IncomeBracket> incomeBracket;
  HouseholdSize householdSize = HouseholdSize::Two;
  bool hideBenchmarkCard = false;
  bool excludeCreditCardPaymentsOnImport = true;
  bool debugAiProcessing = false;
  int64_t parallelExtractionCalls = 4;  // model calls one statement may have in flight
  ApiKeyState apiKeyState;
};
KESTO_RECORD(LoadedSettings, provider, model, hideRecurring, baseCurrency, incomeBracket,
             householdSize, hideBenchmarkCard, excludeCreditCardPaymentsOnImport, debugAiProcessing,
             parallelExtractionCalls, apiKeyState)

struct SettingsState {
  AiProvider provider = AiProvider::Anthropic;
  std::string model = kDefaultModelId;
  bool hideRecurring = false;
  std::string baseCurrency = "USD";
  std::optional<IncomeBracket> incomeBracket;
  HouseholdSize householdSize = HouseholdSize::Two;
  bool hideBenchmarkCard = false;
  bool excludeCreditCardPaymentsOnImport = true;
  bool debugAiProcessing = false;
  int64_t parallelExtractionCalls = 4;  // model calls one statement may have in flight
  ApiKeyState apiKeyState;
  std::vector<ModelOption> availableModels;
  // What the model drop-down offers; the core applies the offer rules.
  std::vector<ModelOption> offeredModels;
  bool isLoadingModels = false;
  bool isLoading = true;
  bool isSaving = false;
};
KESTO_RECORD(SettingsState, provider, model, hideRecurring, baseCurrency, incomeBracket,
             householdSize, hideBenchmarkCard, excludeCreditCardPaymentsOnImport, debugAiProcessing,
             parallelExtractionCalls, apiKeyState, availableModels, offeredModels, isLoadingModels,
             isLoading, isSaving)

// Any subset of the settings to write; a setting left out or null is left as it is, except
// `incomeBracket`, whose null is written. `apiKey` "" removes the stored key.
struct SettingsPayload {
  std::optional<AiProvider> provider;
  std::optional<std::string> model;
  std::optional<bool> hideRecurring;
  std::optional<std::string> baseCurrency;
  std::optional<std::optional<IncomeBracket>> incomeBracket;
  std::optional<HouseholdSize> householdSize;
  std::optional<bool> hideBenchmarkCard;
  std::optional<bool> excludeCreditCardPaymentsOnImport;
  std::optional<bool> debugAiProcessing;
  std::optional<int64_t> parallelExtractionCalls;  // 1 to 8
  std::optional<std::string> apiKey;
};
KESTO_RECORD(SettingsPayload, provider, model, hideRecurring, baseCurrency, incomeBracket,
             householdSize, hideBenchmarkCard, excludeCreditCardPaymentsOnImport, debugAiProcessing,
             parallelExtractionCalls, apiKey)

// One base currency the user may choose.
struct CurrencyOption {
  std::string code;
  std::string name;
  std::string symbol;
  std::string label;  // "EUR — Euro (€)"
};
KESTO_RECORD(CurrencyOption, code, name, symbol, label)

struct DatabaseStats {
  int64_t totalStatements = 0;
  int64_t totalTransactions = 0;
  int64_t databaseSizeBytes = 0;
  std::string databaseSizeText;  // "12.0 MB", or "Unknown" when the size is 0 or unreadable
};
KESTO_RECORD(DatabaseStats, totalStatements, totalTransactions, databaseSizeBytes, databaseSizeText)

namespace contract {

struct SettingsArea {
  static constexpr std::string_view name = "settings";
  using State = SettingsState;
};

struct LoadSettings {
  static constexpr std::string_view name = "settings/load";
  using Args = Empty;
  using Result = LoadedSettings;
};
// The settings half goes to "settings.json" (and the database copies of the model and base
// currency), the key half to the credential store.
struct SaveSettings {
  static constexpr std::string_view name = "settings/save";
  using Args = SettingsPayload;
  using Result = Empty;
};
// The stored key, for the key field only; it is never part of the state.
struct LoadApiKey {
  static constexpr std::string_view name = "settings/loadApiKey";
  using Args = Empty;
  using Result = std::optional<std::string>;
};

struct LoadModelsArgs {
  std::optional<bool> forceRefresh;  // fetch even when the cached list is young enough
};
KESTO_RECORD(LoadModelsArgs, forceRefresh)

struct LoadModels {
  static constexpr std::string_view name = "settings/loadModels";
  using Args = LoadModelsArgs;
  using Result = std::vector<ModelOption>;
};

struct ApiKeyArgs {
  std::string apiKey;
};
KESTO_RECORD(ApiKeyArgs, apiKey)

// Fails with the reason when the key is not valid.
struct TestApiKey {
  static constexpr std::string_view name = "settings/testApiKey";
  using Args = ApiKeyArgs;
  using Result = Empty;
};

// The setters replace one field in the state only; the page saves with "settings/save".
struct ProviderArgs {
  AiProvider provider = AiProvider::Anthropic;
};
KESTO_RECORD(ProviderArgs, provider)
struct SetProvider {
  static constexpr std::string_view name = "settings/setProvider";
  using Args = ProviderArgs;
  using Result = Empty;
};

struct ModelArgs {
  std::string model;
};
KESTO_RECORD(ModelArgs, model)
struct SetModel {
  static constexpr std::string_view name = "settings/setModel";
  using Args = ModelArgs;
  using Result = Empty;
};

struct HideRecurringArgs {
  bool hideRecurring = false;
};
KESTO_RECORD(HideRecurringArgs, hideRecurring)
struct SetHideRecurring {
  static constexpr std::string_view name = "settings/setHideRecurring";
  using Args = HideRecurringArgs;
  using Result = Empty;
};

struct BaseCurrencyArgs {
  std::string baseCurrency;  // one of "settings/listCurrencies"
};
KESTO_RECORD(BaseCurrencyArgs, baseCurrency)
struct SetBaseCurrency {
  static constexpr std::string_view name = "settings/setBaseCurrency";
  using Args = BaseCurrencyArgs;
  using Result = Empty;
};

struct IncomeBracketArgs {
  std::optional<IncomeBracket> incomeBracket;
};
KESTO_RECORD(IncomeBracketArgs, incomeBracket)
struct SetIncomeBracket {
  static constexpr std::string_view name = "settings/setIncomeBracket";
  using Args = IncomeBracketArgs;
  using Result = Empty;
};

struct HouseholdSizeArgs {
  HouseholdSize householdSize = HouseholdSize::Two;
};
KESTO_RECORD(HouseholdSizeArgs, householdSize)
struct SetHouseholdSize {
  static constexpr std::string_view name = "settings/setHouseholdSize";
  using Args = HouseholdSizeArgs;
  using Result = Empty;
};

struct HideBenchmarkCardArgs {
  bool hideBenchmarkCard = false;
};
KESTO_RECORD(HideBenchmarkCardArgs, hideBenchmarkCard)
struct SetHideBenchmarkCard {
  static constexpr std::string_view name = "settings/setHideBenchmarkCard";
  using Args = HideBenchmarkCardArgs;
  using Result = Empty;
};

struct ExcludeCreditCardPaymentsArgs {
  bool excludeCreditCardPaymentsOnImport = true;
};
KESTO_RECORD(ExcludeCreditCardPaymentsArgs, excludeCreditCardPaymentsOnImport)
struct SetExcludeCreditCardPaymentsOnImport {
  static constexpr std::string_view name = "settings/setExcludeCreditCardPaymentsOnImport";
  using Args = ExcludeCreditCardPaymentsArgs;
  using Result = Empty;
};

struct DebugAiProcessingArgs {
  bool debugAiProcessing = false;
};
KESTO_RECORD(DebugAiProcessingArgs, debugAiProcessing)
struct SetDebugAiProcessing {
  static constexpr std::string_view name = "settings/setDebugAiProcessing";
  using Args = DebugAiProcessingArgs;
  using Result = Empty;
};

struct ParallelExtractionCallsArgs {
  int64_t parallelExtractionCalls = 4;  // 1 to 8
};
KESTO_RECORD(ParallelExtractionCallsArgs, parallelExtractionCalls)
struct SetParallelExtractionCalls {
  static constexpr std::string_view name = "settings/setParallelExtractionCalls";
  using Args = ParallelExtractionCallsArgs;
  using Result = Empty;
};

struct ApiKeyStateArgs {
  ApiKeyState apiKeyState;
};
KESTO_RECORD(ApiKeyStateArgs, apiKeyState)
// Clearing the key on the page sets `NotConfigured` directly.
struct SetApiKeyState {
  static constexpr std::string_view name = "settings/setApiKeyState";
  using Args = ApiKeyStateArgs;
  using Result = Empty;
};

// The Currency section: the offered base currencies in their order, and a change of the base
// currency that is set, saved (the database copy and the formatting currency follow) and
// announced: stored amounts keep their values.
struct ListCurrencies {
  static constexpr std::string_view name = "settings/listCurrencies";
  using Args = Empty;
  using Result = std::vector<CurrencyOption>;
};
struct ChangeBaseCurrency {
  static constexpr std::string_view name = "settings/changeBaseCurrency";
  using Args = BaseCurrencyArgs;
  using Result = Empty;
};

// The Data Management section. Failures are logged and shown as toasts by the core; the
// results say whether anything was written, restored or erased.
struct DataExported {
  bool saved = false;
};
KESTO_RECORD(DataExported, saved)
struct BackupRestored {
  bool restored = false;
};
KESTO_RECORD(BackupRestored, restored)
struct DataCleared {
  bool cleared = false;
};
KESTO_RECORD(DataCleared, cleared)

// Zeros and "Unknown" when the figures cannot be read.
struct LoadDatabaseStats {
  static constexpr std::string_view name = "settings/loadDatabaseStats";
  using Args = Empty;
  using Result = DatabaseStats;
};
// A consistent copy of the database to a file the user picks.
struct ExportBackup {
  static constexpr std::string_view name = "settings/exportBackup";
  using Args = Empty;
  using Result = DataExported;
};
// Replaces the database with a file the user picks, after a confirmation and a check of the
// file; a file that fails the check leaves everything as it was. A restore ends with a
// restart of the application layer.
struct ImportBackup {
  static constexpr std::string_view name = "settings/importBackup";
  using Args = Empty;
  using Result = BackupRestored;
};
// Every transaction, oldest first, as "kesto-transactions.csv".
struct ExportAllTransactionsCsv {
  static constexpr std::string_view name = "settings/exportTransactionsCsv";
  using Args = Empty;
  using Result = DataExported;
};
// Erases the user's data in one transaction, then restarts the application layer.
struct ClearAllData {
  static constexpr std::string_view name = "settings/clearAllData";
  using Args = Empty;
  using Result = DataCleared;
};

using SettingsAreaList = List<SettingsArea>;
using SettingsOperationList =
    List<LoadSettings, SaveSettings, LoadApiKey, LoadModels, TestApiKey, SetProvider, SetModel,
         SetHideRecurring, SetBaseCurrency, SetIncomeBracket, SetHouseholdSize,
         SetHideBenchmarkCard, SetExcludeCreditCardPaymentsOnImport, SetDebugAiProcessing,
         SetParallelExtractionCalls, SetApiKeyState, ListCurrencies, ChangeBaseCurrency,
         LoadDatabaseStats, ExportBackup, ImportBackup, ExportAllTransactionsCsv, ClearAllData>;

}  // namespace contract
}  // namespace kesto
