-- nvim-dap: programs run through the Quendar launcher, `qlaunch --dap`.
-- Put this file on the runtime path (or paste it into your configuration)
-- and `require('quendar')`; :DapContinue then offers the configurations.
local dap = require('dap')

dap.adapters.quendar = {
  type = 'executable',
  command = 'qlaunch',  -- a path, or a name found on PATH
  args = { '--dap' },
}

dap.configurations.cobol = {
  {
    type = 'quendar',
    request = 'launch',
    name = 'Run a program through the launcher',
    program = function()
      return vim.fn.input('Program: ', vim.fn.getcwd() .. '/', 'file')
    end,
    args = function()
      return vim.split(vim.fn.input('Words: '), ' ', { trimempty = true })
    end,
    cwd = '${workspaceFolder}',
    noDebug = true,
  },
}
