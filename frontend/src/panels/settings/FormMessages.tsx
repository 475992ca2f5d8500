/** The success and error texts above a settings form's fields. */
export function FormMessages({ error, success }: { error: string | null; success: string | null }) {
  return (
    <>
      {error !== null && (
        <div className="form-message error" role="alert" data-testid="form-error">
          {error}
        </div>
      )}
      {success !== null && (
        <div className="form-message success" role="status" data-testid="form-success">
          {success}
        </div>
      )}
    </>
  );
}

/** The spinning ring shown while a form has nothing to edit yet. */
export function FormLoading() {
  return (
    <div className="form-loading">
      <div className="spinner" aria-hidden="true" />
      <span>読み込み中...</span>
    </div>
  );
}
