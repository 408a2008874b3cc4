// Anchor of the common library; its modules add their own files.
