import { useEffect, useRef, useState } from "react";
import { callOp, describe, fireOp, logLine, useArea, type AiProvider, type ApiKeyStatus } from "../../bridge";
import { Select, type SelectOption } from "../../controls/Select";
import { ApiKeyField } from "./ApiKeyField";
import { ParallelCallsRow } from "./ParallelCallsRow";
import { SettingsCard, SettingsRow } from "./SettingsCard";

const PROVIDERS: readonly SelectOption<AiProvider>[] = [
  { value: "anthropic", label: "Anthropic" },
  { value: "openai", label: "OpenAI (Coming soon)", disabled: true },
];

const MODEL_HINT = "Sonnet is more accurate for complex statements. Haiku is faster and cheaper for simple ones.";

export function AiProviderCard() {
  const { provider, model, apiKeyState, availableModels, offeredModels, isLoadingModels } = useArea("settings");
  const status = apiKeyState.status;

  const [apiKeyText, setApiKeyText] = useState("");
  const [showKey, setShowKey] = useState(false);
  // Set between pressing "Test Key" and the end of the test, before the core's "Testing"
  // arrives: a second press in that moment must do nothing.
  const [testRunning, setTestRunning] = useState(false);
  const testRunningRef = useRef(false);
  // Whether the user typed before the stored key arrived; their text then wins.
  const editedRef = useRef(false);

  useEffect(() => {
    let open = true;
    callOp("settings/loadApiKey", {})
      .then((key) => {
        if (open && key && !editedRef.current) setApiKeyText(key);
      })
      .catch((error: unknown) => logLine(`[Settings] loading the API key failed: ${describe(error)}`));
    fireOp("settings/loadModels", { forceRefresh: false });
    return () => {
      open = false;
    };
  }, []);

  // A valid key always brings the list fresh from the service: on opening and whenever the
  // status becomes valid.
  useEffect(() => {
    if (status === "Valid") fireOp("settings/loadModels", { forceRefresh: true });
  }, [status]);

  const saveKey = async (key: string) => {
    try {
      await callOp("settings/save", { apiKey: key });
    } catch (error) {
      logLine(`[Settings] saving the API key failed: ${describe(error)}`);
    }
  };

  const saveAndTest = async (key: string) => {
    if (testRunningRef.current) return;
    testRunningRef.current = true;
    setTestRunning(true);
    try {
      await saveKey(key);
      // A rejection is an invalid key: the status under the field shows why.
      await callOp("settings/testApiKey", { apiKey: key }).catch(() => undefined);
    } finally {
      testRunningRef.current = false;
      setTestRunning(false);
    }
  };

  const canTest = apiKeyText !== "" && status !== "Testing" && !testRunning;

  const testKey = () => {
    if (canTest) void saveAndTest(apiKeyText);
  };

  const leaveField = () => {
    if (apiKeyText === "") {
      fireOp("settings/save", { apiKey: "" });
      fireOp("settings/setApiKeyState", { apiKeyState: { status: "NotConfigured", errorMessage: null } });
      return;
    }
    if (status === "NotConfigured") {
      void saveAndTest(apiKeyText);
    } else {
      void saveKey(apiKeyText);
    }
  };

  const chooseProvider = (value: AiProvider) => {
    fireOp("settings/setProvider", { provider: value });
    fireOp("settings/save", { provider: value });
  };

  const chooseModel = (value: string) => {
    fireOp("settings/setModel", { model: value });
    fireOp("settings/save", { model: value });
  };

  const picker = modelPicker(status, isLoadingModels, availableModels.length > 0);

  return (
    <SettingsCard title="AI Provider">
      <SettingsRow label="Provider">
        <Select
          ariaLabel="Provider"
          options={PROVIDERS}
          value={provider}
          onChange={chooseProvider}
          className="w-full"
        />
      </SettingsRow>
      <ApiKeyField
        value={apiKeyText}
        keyState={apiKeyState}
        showKey={showKey}
        canTest={canTest}
        onChange={(value) => {
          editedRef.current = true;
          setApiKeyText(value);
        }}
        onLeave={leaveField}
        onToggleShow={() => setShowKey((shown) => !shown)}
        onTest={testKey}
      />
      <SettingsRow label="Model">
        <Select
          ariaLabel="Model"
          options={offeredModels.map((option) => ({ value: option.id, label: option.label }))}
          value={picker.showSelection ? model : null}
          placeholder={picker.placeholder}
          disabled={picker.disabled}
          onChange={chooseModel}
          className="w-full"
        />
        <p className="text-xs text-neutral-500">{MODEL_HINT}</p>
      </SettingsRow>
      <ParallelCallsRow />
    </SettingsCard>
  );
}

function modelPicker(status: ApiKeyStatus, isLoadingModels: boolean, modelsKnown: boolean) {
  if (status !== "Valid") {
    return { disabled: true, showSelection: false, placeholder: "Set an API key to see available models" };
  }
  if (isLoadingModels && !modelsKnown) {
    return { disabled: true, showSelection: false, placeholder: "Loading models..." };
  }
  return { disabled: false, showSelection: true, placeholder: "" };
}
