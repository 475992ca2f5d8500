import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['dist', 'node_modules'] },
  {
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    files: ['**/*.{ts,tsx,js}'],
    languageOptions: {
      ecmaVersion: 2022,
      globals: { ...globals.browser, ...globals.node },
    },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      // Third-party libraries are reached through one wrapper module each.
      'no-restricted-imports': [
        'error',
        {
          paths: [
            { name: 'dockview-react', message: 'Use src/workspace/dockview.ts.' },
            { name: 'i18next', message: 'Use src/i18n.' },
            { name: 'react-i18next', message: 'Use src/i18n.' },
          ],
        },
      ],
    },
  },
  {
    files: ['src/workspace/dockview.ts', 'src/workspace/dockview.tsx', 'src/i18n/i18n.ts'],
    rules: { 'no-restricted-imports': 'off' },
  },
);
