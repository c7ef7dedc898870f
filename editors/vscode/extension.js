// Starts `qlaunch --dap` as the debug adapter of the "quendar" type. VS Code
// starts an adapter that speaks on standard input and output only through an
// extension; this is all the extension does.
'use strict';
const vscode = require('vscode');

function activate(context) {
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('quendar', {
    createDebugAdapterDescriptor() {
      const qlaunch = vscode.workspace.getConfiguration('quendar').get('qlaunch', 'qlaunch');
      return new vscode.DebugAdapterExecutable(qlaunch, ['--dap']);
    },
  }));
}

function deactivate() {}

module.exports = { activate, deactivate };
