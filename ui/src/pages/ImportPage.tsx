import { useEffect } from "react";
import { KeyRound } from "lucide-react";
import { useArea } from "../bridge";
import { EmptyState } from "../controls/EmptyState";
import { navigateTo } from "../shell/navigationActions";
import { PageSkeleton } from "../shell/PageSkeleton";
import { AccountHistory } from "./import/AccountHistory";
import { DropZone } from "./import/DropZone";
import { useFileDrops } from "./import/fileIntake";
import { FileList } from "./import/FileList";
import { RecentImports } from "./import/RecentImports";
import { run } from "./import/run";
import { PageHeader } from "./PageHeader";
import { ReviewScreen } from "./review/ReviewScreen";

export default function ImportPage() {
  const settings = useArea("settings");
  const importState = useArea("import");
  const app = useArea("app");

  useFileDrops();
  useEffect(() => {
    void run("import/refreshImportLists", {});
  }, []);

  if (importState.activeReviewFileId !== null) return <ReviewScreen />;
  if (settings.isLoading) return <PageSkeleton page="import" />;

  const keyUsable = settings.apiKeyState.status === "Valid";

  return (
    <section aria-labelledby="page-title">
      <PageHeader title="Import Statements" />
      {!keyUsable && (
        <EmptyState
          icon={KeyRound}
          title="API key required"
          subtitle="Kesto uses AI to read your PDF statements. Add your Anthropic API key in Settings to import them. Bank files (CSV, OFX, QFX, QIF, CAMT.053) import without a key."
          action={{ label: "Open Settings", onClick: () => navigateTo("settings") }}
        />
      )}
      <DropZone isDragOver={importState.isDragOver} browserMode={app.browserMode} />
      <FileList files={importState.files} isProcessing={importState.isProcessing} />
      <AccountHistory groups={importState.accountStatementGroups} />
      <RecentImports statements={importState.recentStatements} keyUsable={keyUsable} />
    </section>
  );
}
